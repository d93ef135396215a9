#include <cstdio>

int main()
{
    std::puts("Vantrel: the billing service is not built yet.");
    return 0;
}
