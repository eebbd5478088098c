#include "host/title_band.hpp"

namespace velvinor::shell {

// The comparisons are written so that a NaN anywhere answers no.
bool in_title_band(ViewPoint point, double view_width, double band_height) {
    return point.x >= 0 && point.x < view_width && point.y >= 0 && point.y < band_height;
}

}  // namespace velvinor::shell
