// Controls as tests reach them: by the names the layout gives them, as a
// user finds them on screen, never through a window's fields.
#pragma once

#include <QLatin1String>
#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace corva::test {

// The child of root with that name. A control that is missing ends the
// program: no step after it could mean anything.
template <typename T> T* Find(const QObject& root, const char* name)
{
    T* child = root.findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        std::fprintf(stderr, "no control named %s\n", name);
        std::abort();
    }
    return child;
}

} // namespace corva::test
