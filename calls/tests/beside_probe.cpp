// Prints where this program finds its call helper, or nothing when it finds none.
#include "calls/process.hpp"

#include <cstdio>

int main() {
    if (auto helper = wemb::calls::process::program())
        std::fputs(helper->c_str(), stdout);
    return 0;
}
