#pragma once

#include "main/pemberwick.h"
#include "main/pemberwick_state.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/in_memory_secure_store.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace pw::bench {

// The app shell in local mode in a window of its own, over stand-ins for the platform and a clock that stands still
// (every run sees the same lists the same way); one data folder and secure store for every start.
class LocalShell {
public:
    LocalShell() = default;
    LocalShell(const LocalShell&) = delete;
    LocalShell& operator=(const LocalShell&) = delete;
    ~LocalShell() { stop(); }

    // Starts the app and waits for its first frame; false when none came.
    [[nodiscard]] bool start(channel::Messenger* messenger = nullptr);
    // Tears the app down and lets its repository finish closing.
    void stop();

    PemberwickState& state() { return app_->state(); }
    QWidget& window() { return *window_; }
    template <typename T>
    T* page() const
    {
        return qobject_cast<T*>(app_->page());
    }

private:
    test::FakeClock clock_;
    test::InMemorySecureStore store_;
    test::FakeVerification verification_;
    test::FakeLinks links_;
    test::FakeClipboard clipboard_;
    test::FakeFileChooser files_;
    QTemporaryDir directory_;
    std::unique_ptr<QWidget> window_;
    Pemberwick* app_ = nullptr;
    bool ready_ = false;
};

} // namespace pw::bench
