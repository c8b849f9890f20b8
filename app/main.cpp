// Until the main window arrives the program shows what the converter can do.
#include <QProcess>
#include <QCoreApplication>
#include <QDir>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString convert = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kpx-convert"));
    return QProcess::execute(convert, {QStringLiteral("--help")});
}
