/*
 * Links and unlinks nodes so that each is in at most one list, with list_ naming that list; both
 * destructors go through Unlink, so neither side keeps a pointer to the other.
 */
#include "core/ReferenceList.h"

ReferenceNode::ReferenceNode(ReferenceList* list) {
    if (list) list->Link(this);
}

ReferenceNode::ReferenceNode(const ReferenceNode& other) {
    if (other.list_) other.list_->Link(this);
}

ReferenceNode::~ReferenceNode() {
    if (list_) list_->Unlink(this);
}

void ReferenceNode::Rebind(ReferenceList* list) {
    if (list_) list_->Unlink(this);
    if (list) list->Link(this);
}

ReferenceList::~ReferenceList() {
    while (first_) Unlink(first_);
}

void ReferenceList::Link(ReferenceNode* node) {
    if (!node) return;
    // Also needed when the node is already in this list: pushing it again without unlinking could
    // close the chain into a loop.
    if (node->list_) node->list_->Unlink(node);
    node->list_ = this;
    node->next_ = first_;
    first_ = node;
}

void ReferenceList::Unlink(ReferenceNode* node) {
    if (!node || node->list_ != this) return;
    for (ReferenceNode** link = &first_; *link; link = &(*link)->next_) {
        if (*link == node) {
            *link = node->next_;
            break;
        }
    }
    node->list_ = nullptr;
    node->next_ = nullptr;
}
