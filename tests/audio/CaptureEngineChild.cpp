// Records through the real engine and PulseAudio until it is killed; the crash
// test kills it with SIGKILL mid-recording.
//
//   capture_engine_child CAPTURE_FOLDER EXPORT_FOLDER
//
// Prints "recording" on stdout once the recording runs; exits 1 when the
// start fails.

#include "audio/MacAudioCaptureEngine.h"
#include "audio/PulseCapture.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace corvandle::audio;

namespace {

QCoro::Task<> record(MacAudioCaptureEngine& engine)
{
    auto started = co_await engine.startCapture(true, true, std::nullopt);
    if (!started) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(MacAudioCaptureEngine::errorDescription(started.error())));
        QCoreApplication::exit(1);
        co_return;
    }
    std::printf("recording\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    PulseCapture backend;
    MacAudioCaptureEngine engine(backend, Clock::steady(), {argv[1], argv[2]});
    QTimer::singleShot(0, [&] { record(engine); });
    return app.exec();
}
