// The band along a window's top edge where the title bar lies over the
// page (the window's buttons, and the page's drag regions under them).
#pragma once

namespace velvinor::shell {

// A point in a view, in points from its top-left corner.
struct ViewPoint {
    double x = 0;
    double y = 0;
};

// Whether a click at `point` of a view `view_width` wide falls in the
// title band, the top `band_height` points of the view: a first click on
// an inactive window there goes to the page as well as activating the
// window, so that a drag region moves the window on the first press and a
// double click zooms it. Everywhere else the first click only activates
// the window, as a Mac's does, so that it never presses a button of the
// page by accident. A band of no height (a window whose title bar does not
// lie over the page) takes nothing; so does a point outside the view or a
// size that is not a number.
bool in_title_band(ViewPoint point, double view_width, double band_height);

}  // namespace velvinor::shell
