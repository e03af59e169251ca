#pragma once
// An intrusive singly linked list whose nodes unlink themselves when
// destroyed, and whose head unlinks every node when it goes first. Formula
// fields use it to keep track of the objects they refer to.

class ReferenceList;

class ReferenceNode {
public:
    explicit ReferenceNode(ReferenceList* list = nullptr);
    // A copy refers to the same things: it joins the original's list.
    ReferenceNode(const ReferenceNode& other);
    // Assignment copies no linkage: each node stays in its own list.
    ReferenceNode& operator=(const ReferenceNode&) { return *this; }
    virtual ~ReferenceNode();

    // Moves the node into `list` (null: unlinked).
    void Rebind(ReferenceList* list);
    ReferenceList* GetList() const { return list_; }
    ReferenceNode* GetNext() const { return next_; }

private:
    friend class ReferenceList;
    ReferenceList* list_ = nullptr;
    ReferenceNode* next_ = nullptr;
};

class ReferenceList {
public:
    ReferenceList() = default;
    ReferenceList(const ReferenceList&) = delete;
    ReferenceList& operator=(const ReferenceList&) = delete;
    virtual ~ReferenceList();

    // Puts the node at the front (out of any list it was in before).
    void Link(ReferenceNode* node);
    // Takes the node out, wherever it is; a node of another list is ignored.
    void Unlink(ReferenceNode* node);
    // The node after `node`, or the first node when `node` is null.
    ReferenceNode* Next(const ReferenceNode* node) const { return node ? node->next_ : first_; }
    bool IsEmpty() const { return first_ == nullptr; }

private:
    ReferenceNode* first_ = nullptr;
};
