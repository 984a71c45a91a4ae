#pragma once

#include <QString>
#include <exception>

// The one failure type raised by the control layers and by number parsing. Callers catch
// it where the failure is handled; nothing else crosses a procedure boundary.
class Failure : public std::exception
{
public:
    Failure(int number, QString description)
        : m_number(number), m_description(std::move(description))
    {
    }

    // From the current errno.
    static Failure fromErrno(int errnoValue);

    int number() const { return m_number; }
    QString description() const { return m_description; }
    const char *what() const noexcept override { return "velkbrix failure"; }

private:
    int m_number;
    QString m_description;
};
