// Entry point of the corvandle program. Started by the browser with a sign-in
// callback URL, it hands the URL to the running instance and exits.

#include "account/DBusCallbackForwarder.h"
#include "common/AppVersion.h"
#include "common/BuildSettings.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

using corvandle::account::CallbackForwarding;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The account API sends it with every profile request.
    QCoreApplication::setApplicationVersion(corvandle::applicationVersion());
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    if (arguments.isEmpty()) {
        // A build made with a wrong address must not start talking to it.
        if (const auto checked = corvandle::BuildSettings::fromBuild().validate(); !checked) {
            std::fprintf(stderr, "corvandle: bad build setting: %s\n", qPrintable(checked.error()));
            return 1;
        }
        std::puts("Corvandle's application shell (tray icon and windows) is not built yet; "
                  "this program only hands sign-in callbacks to a running instance.");
        return 0;
    }
    if (arguments.size() != 1) {
        std::fputs("usage: corvandle [CALLBACK-URL]\n", stderr);
        return 2;
    }

    // The URL carries sign-in secrets: it is never printed, not even on failure.
    // Read tolerantly: browsers leave characters such as "|", "{", "}" and "^"
    // unencoded in a fragment; the sign-in judges the parameters, not this check.
    const QUrl callback(arguments.first(), QUrl::TolerantMode);
    if (!callback.isValid() || callback.scheme().isEmpty()) {
        std::fputs("corvandle: the argument is not a URL.\n", stderr);
        return 2;
    }
    switch (corvandle::account::forwardSignInCallback(callback)) {
    case CallbackForwarding::Delivered:
        return 0;
    case CallbackForwarding::NoInstance:
        std::fputs("corvandle: no running instance is waiting for a sign-in; the callback was dropped.\n", stderr);
        return 1;
    case CallbackForwarding::Failed:
        break;
    }
    std::fputs("corvandle: the sign-in callback could not be handed to the running instance.\n", stderr);
    return 1;
}
