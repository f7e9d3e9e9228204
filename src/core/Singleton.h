// The one process-wide instance of a service class (machine, screen, log, ...).
// Constructing an object registers it; destroying the registered object clears
// the pointer. Callers check instance() for null where a service may be absent.
#pragma once

namespace tumo {

template <class T>
class Singleton {
public:
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // The pointer is stored as the base and cast on the way out, when the object
    // is complete: a downcast inside the base constructor would name an object
    // that is not yet a T.
    static T* instance() { return static_cast<T*>(current); }

protected:
    Singleton() { current = this; }
    ~Singleton()
    {
        // A newer instance may already have taken the pointer over.
        if (current == this)
            current = nullptr;
    }

private:
    static inline Singleton* current = nullptr;
};

} // namespace tumo
