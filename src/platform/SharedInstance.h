#pragma once

#include <QtGlobal>

#include <typeinfo>

// The one instance of a service that the application's composition root
// made. A service's `shared()` answers through here, so nothing makes itself
// on first use and a forgotten collaborator fails loudly instead of quietly
// reaching a production service.
template <typename T>
class SharedInstance {
public:
    static T &get()
    {
        if (!s_instance)
            qFatal("%s: shared() asked before the application made it", typeid(T).name());
        return *s_instance;
    }
    static bool exists() { return s_instance != nullptr; }

    // Held by the owner for as long as the instance lives.
    class Registration {
    public:
        explicit Registration(T &instance)
        {
            if (s_instance)
                qFatal("%s: a second shared instance", typeid(T).name());
            s_instance = &instance;
        }
        ~Registration() { s_instance = nullptr; }
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
    };

private:
    static inline T *s_instance = nullptr;
};
