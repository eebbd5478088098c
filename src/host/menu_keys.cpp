#include "host/menu_keys.hpp"

namespace velvinor::shell {

KeyOrder key_order_of(const MenuTreeNode& node) {
    if (const auto* standard = dynamic_cast<const StandardItemNode*>(&node)) return standard->key_order();
    if (dynamic_cast<const ItemNode*>(&node) != nullptr) return KeyOrder::before_page;
    return KeyOrder::after_page;
}

}  // namespace velvinor::shell
