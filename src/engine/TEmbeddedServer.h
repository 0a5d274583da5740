#pragma once

// The server of local databases. Local tables live in SQLite files opened in this process,
// so the server holds no thread of its own: it is the switch that the in-process transport
// checks, so that a local database is only reached while the server runs.
class TEmbeddedServer
{
public:
    void start() { m_running = true; }
    void stop() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};
