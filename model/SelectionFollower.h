#pragma once

class Observable;
class ObservableList;
class TWorld;

// Follows a world's selection for one observer: the selection list, with the
// notices it passes on from its members, and the selection manager that owns
// it. The list is a part of its manager and ends with it without a word, so
// the manager's end is what tells the observer the list is gone.
class SelectionFollower {
public:
    // Stops following, then follows the world's selection; false when the
    // world has no selection manager.
    bool Follow(TWorld* world, Observable* observer);
    void Stop(Observable* observer);
    // The list followed, or null.
    ObservableList* List() const { return list_; }
    bool IsList(const Observable* sender) const;
    // For the observer's object-deleted notice: true when the dying object is
    // the list or its manager, and following has then stopped.
    bool Forget(const Observable* dying, Observable* observer);

private:
    ObservableList* list_ = nullptr;
    Observable* owner_ = nullptr;
};
