#include "OutsideReader.h"

#include "AccessibilityWalk.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace vantrel::test {

bool onDesktopWithAccessibilityBus()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && switchOnDesktopAccessibility();
}

bool readerRequired()
{
    return qEnvironmentVariableIsSet("VANTREL_OUTSIDE_READER_REQUIRED");
}

OutsideReader::OutsideReader()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readLines(); });
    m_process.start(QStringLiteral(VANTREL_ATSPI_READER_PATH),
        { QStringLiteral("--pid"), QString::number(QCoreApplication::applicationPid()), QStringLiteral("--commands") });
}

OutsideReader::~OutsideReader()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool OutsideReader::waitUntilReading()
{
    waitUntil([this] { return m_reading || !running(); }, 30000);
    return m_reading;
}

bool OutsideReader::waitForWalks(int n)
{
    const int until = m_walks + n;
    return waitUntil([this, until] { return m_walks >= until || !running(); }, 60000) && running();
}

QString OutsideReader::ask(const QString &command)
{
    m_answers.clear();
    m_process.write((command + QLatin1Char('\n')).toUtf8());
    waitUntil([this] { return !m_answers.isEmpty() || !running(); }, 30000);
    return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
}

bool OutsideReader::quit(QString &summary)
{
    m_process.write("quit\n");
    waitUntil([this] { return !running(); }, 30000);
    summary = m_summary;
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

void OutsideReader::readLines()
{
    while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("reading ")))
            m_reading = true;
        else if (line.startsWith(QLatin1String("walked ")))
            ++m_walks;
        else if (line.startsWith(QLatin1String("read ")))
            m_summary = line;
        else
            m_answers << line;
    }
}

} // namespace vantrel::test
