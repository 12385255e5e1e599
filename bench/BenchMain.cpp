// Speed of the hot paths we care about. Not a test: it prints one line per case and succeeds
// unless its arguments cannot be used. Each case file registers itself (BenchSupport.h).

#include "BenchSupport.h"

int main(int argc, char** argv)
{
    return bench::runFromArguments(argc, argv);
}
