// quelta_campaign: runs the non-prompting program once per fault and tables
// which faults its run log reports.
#include "campaign/catalogue.h"
#include "campaign/cli.h"

int main(int argc, char** argv)
{
    return host::campaign::campaign_main(argc, argv, host::campaign::register_catalogue());
}
