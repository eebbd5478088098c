// The menu bar as GIO describes it: the program's finished tree (shell's
// MenuTree) becomes a GMenuModel with a GSimpleActionGroup, which the toolkit
// module presents. GIO only: this file is part of the executable that does
// not load GTK.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/ui_backend.hpp"
#include "shell/menu.hpp"
#include "host/menu_tree.hpp"
#include "util/result.hpp"
#include "host/shortcut.hpp"

namespace velvinor::gtk {

// The toolkit accelerator for a shortcut: "Cmd+Shift+=" becomes
// "<Primary><Shift>equal".
std::string accelerator_for(const shell::Shortcut& shortcut);

// False for the actions that have no counterpart on this desktop (the
// Services submenu, Hide Others, Show All): their items stay in the tree, so that the
// bar has the same shape everywhere, but they are not shown.
bool is_shown_on_this_desktop(shell::StandardAction action);

using MenuEventCallback = std::function<void(const shell::MenuEvent& event)>;

// Turns a finished bar of shell::MenuTree into a model and its actions.
// Plain items become stateless actions named after their ids (items that
// share an id share the action); a check item becomes a boolean stateful
// action whose state is flipped before `on_event` runs, and from then on
// holds the item's mark; a standard item calls `standard` through an action
// named "standard-<name>". Fails, changing nothing, when the bar is not a
// finished bar of a MenuTree, was installed before, two entries claim one
// action name or one accelerator is given to two actions; on success the
// tree is sealed. The callbacks are held by the actions. Main thread.
Result<MaterializedMenu> materialize(const shell::MenuRef& bar, MenuEventCallback on_event,
                                     std::shared_ptr<StandardActions> standard);

}  // namespace velvinor::gtk
