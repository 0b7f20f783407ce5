// Saves the screen of the current display as a PNG once a window is on it and has settled:
// usage: parvex_screengrab OUTPUT.png [TIMEOUT_SECONDS]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

bool isOneColour(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [TIMEOUT_SECONDS]\n", argv[0]);
        return EXIT_FAILURE;
    }
    const qint64 timeoutMs = argc > 2 ? std::atoi(argv[2]) * 1000LL : 20000;
    QScreen* screen = QGuiApplication::primaryScreen();
    QElapsedTimer clock;
    clock.start();
    QImage previous;
    // The window is ready when the screen shows something and two grabs in a row agree.
    while (clock.elapsed() < timeoutMs) {
        const QImage current = screen->grabWindow(0).toImage();
        if (!isOneColour(current) && current == previous)
            return current.save(QString::fromLocal8Bit(argv[1]), "PNG") ? EXIT_SUCCESS
                                                                        : EXIT_FAILURE;
        previous = current;
        QThread::msleep(500);
    }
    std::fprintf(stderr, "%s: no settled window on the screen\n", argv[0]);
    return EXIT_FAILURE;
}
