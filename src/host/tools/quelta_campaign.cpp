// quelta_campaign: runs the non-prompting program once per fault and tables
// which faults its run log reports. The register catalogue is read as data, to
// derive the faults for every writable bit of every read-write row.
#include "host/campaign.h"
#include "tests/registers/registers.h"

#include <vector>

int main(int argc, char** argv)
{
    std::vector<host::campaign::RegisterRow> catalogue;
    for (int16_t i = 0; i < REG_ARRAY_LEN; ++i) {
        OX3200_REG const& r = Reg_array[i];
        host::campaign::RegisterRow row;
        row.row = i;
        row.name = r.name;
        row.width = r.width;
        row.read_mask = r.read_mask;
        row.write_mask = r.write_mask;
        row.ones_mask = r.ones_mask;
        row.read_write = r.norm_io == 1 || r.memory_mapped == 1;
        catalogue.push_back(row);
    }
    return host::campaign::campaign_main(argc, argv, catalogue);
}
