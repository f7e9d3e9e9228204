// Per-class registry of live instances: a doubly linked list in construction
// order, a count, and a table of 100 entries indexed by an id given at
// construction. Instances enrol in their constructor and leave in their
// destructor.
#pragma once

#include <array>
#include <cassert>

namespace tumo {

template <class T>
class StaticList {
public:
    static constexpr int tableSize = 100;

    StaticList(const StaticList&) = delete;
    StaticList& operator=(const StaticList&) = delete;

    static int count() { return liveCount; }
    static T* first() { return cast(head); }
    static T* last() { return cast(tail); }
    // The instance enrolled under id, or null (also for ids outside the table).
    static T* at(int id) { return inTable(id) ? cast(table[static_cast<unsigned>(id)]) : nullptr; }

    T* next() const { return cast(following); }
    T* previous() const { return cast(preceding); }
    int id() const { return ident; }

protected:
    explicit StaticList(int id) : ident(id)
    {
        assert(inTable(id));
        if (liveCount == 0)
            table.fill(nullptr);
        ++liveCount;
        preceding = tail;
        if (tail)
            tail->following = this;
        else
            head = this;
        tail = this;
        if (inTable(id))
            table[static_cast<unsigned>(id)] = this;
    }

    ~StaticList()
    {
        --liveCount;
        if (preceding)
            preceding->following = following;
        else
            head = following;
        if (following)
            following->preceding = preceding;
        else
            tail = preceding;
        if (inTable(ident) && table[static_cast<unsigned>(ident)] == this)
            table[static_cast<unsigned>(ident)] = nullptr;
    }

private:
    static bool inTable(int id) { return id >= 0 && id < tableSize; }
    static T* cast(StaticList* entry) { return static_cast<T*>(entry); }

    StaticList* following = nullptr;
    StaticList* preceding = nullptr;
    int ident;

    static inline int liveCount = 0;
    static inline StaticList* head = nullptr;
    static inline StaticList* tail = nullptr;
    static inline std::array<StaticList*, tableSize> table {};
};

} // namespace tumo
