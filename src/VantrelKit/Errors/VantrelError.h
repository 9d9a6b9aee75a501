#pragma once
// The one base of the project's errors, and the one describer of a failure.
//
// Every typed error derives from VantrelError: message() is the text fit for the user, what()
// a developer's text (the UTF-8 of the message unless the type sets its own). Coroutines throw
// them; whoever shows or logs a failure asks describeError() instead of rethrowing by hand.

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace vantrel {

class VantrelError : public std::exception
{
public:
    virtual QString message() const = 0;
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    VantrelError() = default;
    explicit VantrelError(const QString &what)
        : m_what(what.toUtf8())
    {
    }
    void setWhat(const QString &text) { m_what = text.toUtf8(); }

private:
    QByteArray m_what;
};

// The user-facing text of a failure: message() of ours, what() of any other standard
// exception; `fallback` for no error, anything else, or an empty text.
QString describeError(const std::exception_ptr &error, const QString &fallback = {});

// Whether the failure is a cancellation (CancelledError), which callers usually drop silently.
bool isCancellation(const std::exception_ptr &error);

// A copy of the failure when it is a T: branches on one type without a rethrow chain of its own.
template<typename T> std::optional<T> exceptionAs(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const T &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace vantrel
