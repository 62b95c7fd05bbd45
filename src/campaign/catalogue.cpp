/*
 * Copies Reg_array in order, so a record's row number is its index there; read_write is set when
 * either flag equals 1.
 */
#include "campaign/catalogue.h"

#include "tests/registers/registers.h"

namespace host::campaign {

std::vector<RegisterRow> register_catalogue()
{
    std::vector<RegisterRow> rows;
    for (int16_t i = 0; i < REG_ARRAY_LEN; ++i) {
        OX3200_REG const& r = Reg_array[i];
        rows.push_back(
            { i, r.name, r.width, r.read_mask, r.write_mask, r.ones_mask, r.norm_io == 1 || r.memory_mapped == 1 });
    }
    return rows;
}

} // namespace host::campaign
