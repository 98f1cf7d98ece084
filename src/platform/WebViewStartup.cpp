#include "WebViewStartup.h"

#if defined(CONFERENCE_HAVE_WEBVIEW)
#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtWebView/QtWebView>
#endif

void WebViewStartup::initialize()
{
#if defined(CONFERENCE_HAVE_WEBVIEW)
    // What WebEngine needs from the application, set here so that it need not guess.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QtWebView::initialize();
#endif
}

bool WebViewStartup::isAvailable()
{
#if defined(CONFERENCE_HAVE_WEBVIEW)
    return true;
#else
    return false;
#endif
}
