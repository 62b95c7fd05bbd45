// quelta_campaign: runs the non-prompting program once per fault and tables
// which faults its run log reports. The register catalogue is read as data, to
// derive the faults for every writable bit of every read-write row.
#include "campaign/cli.h"
#include "tests/registers/registers.h"

#include <vector>

int main(int argc, char** argv)
{
    std::vector<host::campaign::RegisterRow> catalogue;
    for (int16_t i = 0; i < REG_ARRAY_LEN; ++i) {
        OX3200_REG const& r = Reg_array[i];
        catalogue.push_back({ i, r.name, r.width, r.read_mask, r.write_mask, r.ones_mask,
            r.norm_io == 1 || r.memory_mapped == 1 });
    }
    return host::campaign::campaign_main(argc, argv, catalogue);
}
