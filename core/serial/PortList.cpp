/*
 * Orders the present ports by ascending COM number.
 */
#include "serial/PortList.h"

#include <algorithm>

namespace horavox {

void SortByNumber(std::vector<PresentPort>& ports) {
    // std::sort is not stable, so ports sharing a number may come out in either order.
    std::sort(ports.begin(), ports.end(),
              [](const PresentPort& a, const PresentPort& b) { return a.number < b.number; });
}

} // namespace horavox
