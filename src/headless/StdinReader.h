#pragma once

#include <functional>

class QString;

// Reads standard input line by line on a thread of its own, so that a driving process can
// type commands while the client runs; each line is handed to the main thread's event loop.
class StdinReader
{
public:
    using LineHandler = std::function<void(const QString &line)>;
    using EndHandler = std::function<void()>;

    // Starts reading; the handlers run on the main thread.
    static void start(LineHandler onLine, EndHandler onEnd);
    // No line is handed over from now on (the run is ending).
    static void stop();
};
