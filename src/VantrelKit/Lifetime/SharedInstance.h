#pragma once
// The one process-wide instance of a type, owned elsewhere. The app's composition root
// creates its shared instances in a fixed order, installs each here, and uninstalls and
// destroys them in reverse before the QApplication goes; tests install their own with
// `Scoped`. Nothing here creates or destroys an instance.
//
// Main thread only. Asking for an instance that nobody installed is a programming error and
// aborts naming the type, so a missing installation shows at once instead of as a second,
// lazily made instance with a lifetime of its own.

#include <typeinfo>

namespace vantrel {

[[noreturn]] void sharedInstanceMissing(const std::type_info &type);

template<typename T> class SharedInstance
{
public:
    static T &get()
    {
        if (!s_current)
            sharedInstanceMissing(typeid(T));
        return *s_current;
    }
    static T *current() { return s_current; }
    // The installed instance, or `standIn` while none is: for a seam whose real side lives in a
    // higher floor (and is absent from that floor's tests), where a do-nothing stand-in is right.
    static T &getOr(T &standIn) { return s_current ? *s_current : standIn; }
    static void install(T *instance) { s_current = instance; }
    // Only the installed instance uninstalls itself; a newer installation stays.
    static void uninstall(T *instance)
    {
        if (s_current == instance)
            s_current = nullptr;
    }

    // Installs `instance` for the guard's lifetime and restores the previous one after.
    class Scoped
    {
    public:
        explicit Scoped(T &instance)
            : m_previous(s_current)
        {
            s_current = &instance;
        }
        ~Scoped() { s_current = m_previous; }
        Scoped(const Scoped &) = delete;
        Scoped &operator=(const Scoped &) = delete;

    private:
        T *m_previous;
    };

private:
    static inline T *s_current = nullptr;
};

} // namespace vantrel
