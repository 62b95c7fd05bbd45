# Writes the text file IN as the C++ string constant NAMESPACE::SYMBOL into OUT
# (run by quelta_embed_text at build time).
file(READ "${IN}" content)
file(WRITE "${OUT}" "// Made from ${IN} at build time; do not edit.\nnamespace ${NAMESPACE} {\nextern char const ${SYMBOL}[];\nchar const ${SYMBOL}[] = R\"quelta_embed(${content})quelta_embed\";\n}\n")
