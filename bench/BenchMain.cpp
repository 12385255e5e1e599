// Speed of the hot paths we care about. Not a test: it prints one line per case and always
// succeeds. Each case file registers itself (BenchSupport.h).

#include "BenchSupport.h"

int main()
{
    bench::runAll();
    return 0;
}
