/*
 * Carries the outcome of a call as one return value: either the result or the Error that stopped
 * it. Both constructors convert implicitly, so a function can return a plain value or an Error
 * directly, and the caller tests ok() before it reads either side.
 */
#pragma once

#include "rtmp/amf/Error.h"

#include <utility>
#include <variant>

namespace rtmp::amf {

// A value or the Error that prevented it; the readers and writers never throw.
template<typename T>
class Result
{
public:
    Result(T value) : storage(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : storage(std::in_place_index<1>, error) {}

    bool ok() const { return storage.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T &value() & { return std::get<0>(storage); }
    const T &value() const & { return std::get<0>(storage); }
    T &&value() && { return std::get<0>(std::move(storage)); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

    // Only when !ok().
    const Error &error() const { return std::get<1>(storage); }

private:
    std::variant<T, Error> storage;
};

template<>
class Result<void>
{
public:
    Result() = default;
    // In this form error() can be read after success too: it then yields the default Error, where
    // the general template's std::get would throw.
    Result(Error error) : failed(true), failure(error) {}

    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const Error &error() const { return failure; }

private:
    bool failed = false;
    Error failure;
};

} // namespace rtmp::amf
