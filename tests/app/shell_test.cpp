// The desktop program's start-up, command-line job, settings, association,
// single instance and close sequence, driven on the offscreen platform with
// boxes answered from a script.

#include "box_presenter.h"
#include "scripted_ui.h"
#include "desktop_host.h"
#include "file_dialog.h"
#include "file_association.h"
#include "handover_listener.h"
#include "instance_lock.h"
#include "main_form.h"
#include "settings_store.h"
#include "shell.h"
#include "splash_form.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <deque>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <random>

using namespace brolo;
using namespace brolo::app;

namespace {

// Forwards to a real settings store and counts the writes that come through the interface. A test
// can prepare a value through the store member directly, which leaves the count alone.
class CountingSettings : public SettingsStore {
public:
    explicit CountingSettings(const QString &file) : store(file) {}
    QString read(const QString &a, const QString &s, const QString &k) override { return store.read(a, s, k); }
    void write(const QString &a, const QString &s, const QString &k, const QString &v) override {
        // Counted before the call is passed on, so the number is of attempts, including any that
        // write the value already there.
        ++writes;
        store.write(a, s, k, v);
    }
    QtSettingsStore store;
    int writes = 0;
};

// Seeds the generator with the length, so equal lengths give equal bytes on every run. A failure
// can be repeated, and a joined file can be compared with its source.
QByteArray Pattern(qsizetype length) {
    QByteArray bytes(length, Qt::Uninitialized);
    std::mt19937 rng(static_cast<unsigned>(length));
    for (auto &b : bytes)
        b = static_cast<char>(rng());
    return bytes;
}

// Creates the parent folders first and replaces any earlier content. The QVERIFY here marks the
// running test as failed but returns only from this helper, so the caller goes on to its next
// line.
void WriteBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty one. Comparisons with non-empty
// content therefore fail on a missing file without a separate check.
QByteArray ReadBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test drives the desktop program inside this process, through services that init() rebuilds.
// The temporary folder is shared by all tests and holds the lock and the settings file. Each test
// function works in its own subfolder, which the rows of a data-driven test share.
class ShellTest : public QObject {
    Q_OBJECT

    QTemporaryDir temp_;
    // The folder name contains a blank, so every path built with path() also exercises names with
    // blanks.
    QString work_;
    // services_ only borrows raw pointers to the objects held here. Whoever replaces one of them
    // must also set the matching pointer again, as init() and run() do.
    std::unique_ptr<test::ScriptedBoxes> boxes_;
    std::unique_ptr<test::ScriptedFolders> folders_;
    std::unique_ptr<CountingSettings> settings_;
    std::unique_ptr<FileInstanceLock> lock_;
    std::unique_ptr<FreedesktopAssociation> association_;
    ShellServices services_;

    QString path(const QString &name) const { return QDir(work_).filePath(name); }
    // Runs the program from start to end and returns its exit status. Each call builds a new lock
    // on the same path, so one test can run the program several times, and a test holding that
    // path itself can stand for a first instance.
    int run(const QStringList &arguments) {
        lock_ = std::make_unique<FileInstanceLock>(QDir(temp_.path()).filePath(QStringLiteral("brolo.lock")));
        services_.lock = lock_.get();
        const int status = RunDesktop(services_, arguments);
        lock_.reset(); // the run has ended, and with it its hold on the lock
        return status;
    }
    // Reads the settings file through a QSettings of its own instead of the store under test, so
    // it checks what reached the file. Gives an empty string when no language is stored.
    QString storedLanguage() const {
        QSettings settings(QDir(temp_.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        return settings.value(QStringLiteral("qlng/qcountry")).toString();
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so no boxes, answers,
    // counts or language carry over.
    void init() {
        QVERIFY(temp_.isValid());
        work_ = QDir(temp_.path()).filePath(QStringLiteral("work %1").arg(QString::fromLatin1(QTest::currentTestFunction())));
        QDir().mkpath(work_);
        // Removed before the new store is made on the same path, so that each test starts with no
        // saved language.
        QFile::remove(QDir(temp_.path()).filePath(QStringLiteral("settings.ini")));
        boxes_ = std::make_unique<test::ScriptedBoxes>();
        folders_ = std::make_unique<test::ScriptedFolders>();
        settings_ = std::make_unique<CountingSettings>(QDir(temp_.path()).filePath(QStringLiteral("settings.ini")));
        // Both folders lie under the work folder, which keeps the association files out of the
        // real user's desktop configuration.
        association_ = std::make_unique<FreedesktopAssociation>(QDir(work_).filePath(QStringLiteral("xdg/data")),
                                                                QDir(work_).filePath(QStringLiteral("xdg/config")));
        // Back to defaults before the pointers are filled in. Without this, a handoverName set by
        // one test would still be in force in the next.
        services_ = {};
        services_.boxes = boxes_.get();
        services_.folders = folders_.get();
        services_.settings = settings_.get();
        services_.association = association_.get();
        // The blank in this path is deliberate: the Exec line in the desktop entry has to quote
        // it.
        services_.programPath = QStringLiteral("/opt/my apps/brolo");
        services_.splashMilliseconds = 10; // the credits' four seconds, shortened for tests
    }

    // Cuts a file and joins it again through the command line alone. 3500000 bytes in pieces of
    // 1048576 make three full parts and a fourth of 354272 bytes; numbering starts at 0, so the
    // last one is film.avi.3.
    void commandLineCutThenJoin() {
        const QByteArray source = Pattern(3500000);
        WriteBytes(path(QStringLiteral("film.avi")), source);
        QCOMPARE(run({path(QStringLiteral("film.avi"))}), 0);
        QCOMPARE(boxes_->shown.size(), size_t{1});
        QCOMPARE(boxes_->shown[0].text, std::string("Work done !\nFile splitted in 4 Parts."));
        QCOMPARE(boxes_->shown[0].title, std::string("  Quorvell"));
        QCOMPARE(boxes_->shown[0].icon, BoxIcon::Information);
        QCOMPARE(QFileInfo(path(QStringLiteral("film.avi.3"))).size(), qint64(3500000 - 3 * 1048576));
        QCOMPARE(storedLanguage(), QStringLiteral("ingles"));

        // The source goes away first, so the join has no existing target to ask about and the
        // comparison below can only read the rebuilt file.
        QFile::remove(path(QStringLiteral("film.avi")));
        boxes_->shown.clear();
        QCOMPARE(run({path(QStringLiteral("film.avi.0"))}), 0);
        QCOMPARE(boxes_->shown.size(), size_t{1});
        QCOMPARE(boxes_->shown[0].text, std::string("Done !\nThe file is joined"));
        QCOMPARE(ReadBytes(path(QStringLiteral("film.avi"))), source);
        QCOMPARE(settings_->writes, 1); // "ingles" was stored once, by the first run
    }

    // Each row gives the name on disk, the name passed to the program, and whether that name is
    // passed as it stands, to be resolved against the current folder, or made absolute first.
    void commandLineNames_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("relative");
        QTest::newRow("blanks in the path") << QStringLiteral("my files/big report.pdf") << QStringLiteral("my files/big report.pdf") << false;
        QTest::newRow("relative path") << QStringLiteral("sub/data.bin") << QStringLiteral("sub/data.bin") << true;
        QTest::newRow("other letter case") << QStringLiteral("Mixed Case/Report.PDF") << QStringLiteral("mixed case/REPORT.pdf") << false;
        QTest::newRow("surrounding quotes") << QStringLiteral("q/quoted name.bin") << QStringLiteral("\"q/quoted name.bin\"") << true;
    }

    void commandLineNames() {
        QFETCH(QString, stored);
        QFETCH(QString, given);
        QFETCH(bool, relative);
        WriteBytes(path(stored), Pattern(2500000));
        const QString previous = QDir::currentPath();
        // The relative rows only resolve from here. The old folder is put back straight after the
        // run, before any check that could return early and leave later tests in the wrong place.
        QDir::setCurrent(work_);
        QString argument = relative ? given : path(given);
        if (!relative && given.startsWith(u'"'))
            argument = u'"' + path(given.mid(1));
        // The second argument must change nothing: only the first names the file to work on.
        const int status = run({argument, QStringLiteral("ignored extra argument")});
        QDir::setCurrent(previous);
        QCOMPARE(status, 0);
        // 2500000 bytes are two full parts of 1048576 and a rest of 402848, so three parts, the
        // last ending in .2.
        QCOMPARE(boxes_->shown.back().text, std::string("Work done !\nFile splitted in 3 Parts."));
        // The parts carry the name as it is stored on disk.
        QVERIFY(QFileInfo::exists(path(stored + QStringLiteral(".2"))));
    }

    // Goes through failing jobs one after another, each ending with status 1, first with no
    // language saved and then with Spanish. The steps build on each other: the parts left by the
    // cut are what the later joins miss.
    void missingFileAndFailedJoinsInTheSavedLanguage() {
        QCOMPARE(run({path(QStringLiteral("no such file.bin"))}), 1);
        QCOMPARE(boxes_->shown.back().text, std::string("Archivo NO existe!"));
        QCOMPARE(boxes_->shown.back().icon, BoxIcon::Stop);
        // A FIFO is there, and no file to cut: said so, and never waited on.
        const QString fifo = path(QStringLiteral("a pipe"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        // Opening a pipe for reading blocks until someone writes to it. If the program opened this
        // one before looking at its type, the test would hang here.
        QCOMPARE(run({fifo}), 1);
        QCOMPARE(QString::fromStdString(boxes_->shown.back().text),
                 u'[' + fifo + QStringLiteral("] is not a regular file (a folder, a device or a pipe); nothing was done."));
        QVERIFY(QFile::remove(fifo));

        // Written past the counter, as the user's earlier choice. The count is then set to zero
        // because the runs above may have stored a language themselves.
        settings_->store.write(QStringLiteral("9kta"), QStringLiteral("qlng"), QStringLiteral("qcountry"),
                               QStringLiteral("castellano"));
        settings_->writes = 0;
        WriteBytes(path(QStringLiteral("s.bin")), Pattern(3500000));
        QCOMPARE(run({path(QStringLiteral("s.bin"))}), 0);
        QCOMPARE(boxes_->shown.back().text, std::string("Trabajo terminado.\nArchivo cortado en 4 Partes."));
        // The box's buttons say it in the same language.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8("&S\u00ed"));
        QFile::remove(path(QStringLiteral("s.bin")));
        // Parts 0, 1 and 3 remain, so the join starts and then stops at the gap. The joined file
        // was removed as well, which keeps the overwrite question out of the way.
        QFile::remove(path(QStringLiteral("s.bin.2")));
        boxes_->shown.clear();
        QCOMPARE(run({path(QStringLiteral("s.bin.0"))}), 1);
        QCOMPARE(boxes_->shown.size(), size_t{1});
        QCOMPARE(boxes_->shown[0].text,
                 "Algo salio mal!\nLo siento, NO puedo hallar el archivo [" + path(QStringLiteral("s.bin.2")).toStdString() +
                     "] \r\nLa operacion se cancelara...");
        QCOMPARE(settings_->writes, 0); // an unchanged language is not written again

        // The engine's own warning is the only box when no numbered part is found.
        for (int n = 1; n <= 3; ++n)
            QFile::remove(path(QStringLiteral("s.bin.%1").arg(n)));
        boxes_->shown.clear();
        QCOMPARE(run({path(QStringLiteral("s.bin.0"))}), 1);
        QCOMPARE(boxes_->shown.size(), size_t{1});
        // The title tells the two sources of boxes apart: the result boxes checked in the other
        // tests carry two leading blanks, this one has none.
        QCOMPARE(boxes_->shown[0].title, std::string("Quorvell"));
    }

    // The cut leaves three parts, then the source is overwritten with four bytes that the join
    // would destroy. Those bytes must survive the answer No.
    void existingTargetIsNotReplacedUnasked() {
        WriteBytes(path(QStringLiteral("keep.bin")), Pattern(2500000));
        QCOMPARE(run({path(QStringLiteral("keep.bin"))}), 0);
        WriteBytes(path(QStringLiteral("keep.bin")), QByteArray("mine"));
        boxes_->shown.clear();
        // A single answer is enough: the question takes it, and the closing box finds the queue
        // empty and falls back to the safe answer.
        boxes_->answers = {BoxAnswer::No};
        QCOMPARE(run({path(QStringLiteral("keep.bin.0"))}), 1);
        QCOMPARE(boxes_->shown.front().message, Msg::JoinOverwriteQuestion);
        QCOMPARE(boxes_->shown.back().text, std::string("Something was wrong!\nUser canceled the operation"));
        QCOMPARE(ReadBytes(path(QStringLiteral("keep.bin"))), QByteArray("mine"));
    }

    // A start without arguments opens the window and blocks until it is closed. The closing is
    // therefore queued beforehand and runs from the program's own event loop.
    void interactiveStartWritesTheAssociation() {
        QTimer::singleShot(0, [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<MainForm *>(widget); form && form->isVisible())
                    form->close();
        });
        QCOMPARE(run({}), 0);
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(storedLanguage(), QStringLiteral("ingles"));

        const QString data = path(QStringLiteral("xdg/data"));
        const QString entry = QString::fromUtf8(ReadBytes(data + QStringLiteral("/applications/brolo.desktop")));
        // The line breaks at both ends of the searched text make it match a whole line, so extra
        // text before or after the value would fail.
        QVERIFY2(entry.contains(QStringLiteral("\nExec=\"/opt/my apps/brolo\" %f\n")), qPrintable(entry));
        QVERIFY(entry.contains(QStringLiteral("\nMimeType=application/x-brolo-part;\n")));
        QVERIFY(entry.contains(QStringLiteral("\nIcon=brolo\n")));
        // Only names ending in .0 are claimed, the first part being the one that starts a join.
        QVERIFY(ReadBytes(data + QStringLiteral("/mime/packages/brolo-part.xml")).contains("<glob pattern=\"*.0\"/>"));
        QVERIFY(ReadBytes(data + QStringLiteral("/icons/hicolor/scalable/apps/brolo.svg")).contains("<svg"));
        const QString list = path(QStringLiteral("xdg/config/mimeapps.list"));
        QVERIFY(ReadBytes(list).contains("[Default Applications]\napplication/x-brolo-part=brolo.desktop\n"));
    }

    // Only the value for the program's own type may change. Other sections, other types, their
    // order and the blank line must come back byte for byte.
    void mimeappsListKeepsWhatItHad() {
        const QString list = path(QStringLiteral("xdg/config/mimeapps.list"));
        WriteBytes(list, "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                         "application/x-brolo-part=old.desktop\nimage/png=viewer.desktop\n");
        QVERIFY(association_->write(QStringLiteral("/usr/bin/brolo")));
        QCOMPARE(ReadBytes(list), QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                                             "application/x-brolo-part=brolo.desktop\nimage/png=viewer.desktop\n"));
    }

    // Two layers of escaping apply. Inside the quotes a double quote, dollar sign, back-quote or
    // back-slash gets a back-slash before it; then the desktop file's string rules double every
    // back-slash. So a dollar sign ends up behind two back-slashes, and one back-slash becomes
    // four. A percent sign is doubled because a single one starts a field code such as %f.
    void execLineQuoting_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/brolo") << QStringLiteral("\"/usr/bin/brolo\" %f");
        QTest::newRow("blank") << QStringLiteral("/opt/my apps/brolo") << QStringLiteral("\"/opt/my apps/brolo\" %f");
        QTest::newRow("reserved") << QStringLiteral("/o/a\"b$c`d") << QStringLiteral("\"/o/a\\\\\"b\\\\$c\\\\`d\" %f");
        QTest::newRow("back-slash") << QStringLiteral("/o/a\\b") << QStringLiteral("\"/o/a\\\\\\\\b\" %f");
        QTest::newRow("percent") << QStringLiteral("/o/100%/brolo") << QStringLiteral("\"/o/100%%/brolo\" %f");
    }

    void execLineQuoting() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(FreedesktopAssociation::ExecLine(program), exec);
    }

    // The lock taken here is in the same process as the run, so it has to exclude by holder and
    // not merely by process. The refused start must stop before it stores a language, writes the
    // association or touches the file.
    void secondInstanceDoesNothing() {
        FileInstanceLock first(QDir(temp_.path()).filePath(QStringLiteral("brolo.lock")));
        QVERIFY(first.tryAcquire());
        WriteBytes(path(QStringLiteral("untouched.bin")), Pattern(2500000));
        QCOMPARE(run({path(QStringLiteral("untouched.bin"))}), 1);
        QVERIFY(boxes_->shown.empty());
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("untouched.bin.0"))));
        QCOMPARE(settings_->writes, 0);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("xdg/data/applications/brolo.desktop"))));
    }

    // A later start while the window is open: what it names is done by the
    // running window (or refused there while a cut or join runs), and the
    // later start ends at once with 0, without credits. What comes to the
    // window's socket that is not a later start's message does nothing.
    void laterStartsHandTheirFileToTheRunningWindow() {
        // Set before the run, so that the window listens on this name and the later starts, which
        // copy these services, connect to the same one.
        services_.handoverName = QDir(temp_.path()).filePath(QStringLiteral("brolo.socket"));
        const QString file = path(QStringLiteral("dropped on.bin"));
        WriteBytes(file, Pattern(2500000));
        const QString busyFile = path(QStringLiteral("while busy.bin"));
        WriteBytes(busyFile, Pattern(1500000));
        // What each later start reported. It is collected inside the event loop and checked after
        // the run, where a failed check ends the test itself and not just a lambda.
        struct Later {
            Shell::Mode mode;
            int status;
            bool credits;
        };
        std::vector<Later> later;
        // Plays a second start within this process while the first one sits in its event loop. It
        // works on a copy of the services with a lock object of its own, so the running program's
        // lock pointer stays untouched. The lock is declared before the shell and so outlives it.
        const auto start = [&](const QStringList &arguments) {
            ShellServices services = services_;
            FileInstanceLock lock(QDir(temp_.path()).filePath(QStringLiteral("brolo.lock")));
            services.lock = &lock;
            Shell shell(services);
            const Shell::Mode mode = shell.Form_Load(arguments);
            bool credits = false;
            for (QWidget *widget : QApplication::topLevelWidgets())
                credits = credits || (qobject_cast<SplashForm *>(widget) != nullptr);
            later.push_back({mode, shell.exitCode(), credits});
        };
        // Writes raw bytes to the window's socket. Connecting succeeds although the listener
        // shares this thread, because the system queues the connection until the event loop
        // accepts it.
        const auto send = [&](const QByteArray &bytes) {
            QLocalSocket socket;
            socket.connectToServer(services_.handoverName);
            QVERIFY(socket.waitForConnected(2000));
            socket.write(bytes);
            QVERIFY(socket.waitForBytesWritten(2000));
            socket.disconnectFromServer();
        };
        // Runs inside the event loop of run() below. Capturing by reference holds because that
        // call does not return until the window is closed at the end of this lambda.
        QTimer::singleShot(0, [&] {
            MainForm *form = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                form = form != nullptr ? form : qobject_cast<MainForm *>(widget);
            QVERIFY(form != nullptr);
            // Not a later start's: the wrong tag, a second line, bytes that are not UTF-8.
            send("open\n" + file.toUtf8() + "\n");
            send("brolo-open\n" + file.toUtf8() + "\nmore\n");
            send("brolo-open\n\xff\xfe.bin\n");
            start({file});
            QTRY_VERIFY(QFileInfo::exists(path(QStringLiteral("dropped on.bin.2"))));
            // Exactly one box also shows that the three malformed messages sent before did
            // nothing: the first two name the same file and would have brought further results.
            QTRY_COMPARE(boxes_->shown.size(), size_t{1});
            form->host.setBusyPointer(true); // as while the window cuts
            start({busyFile});
            // The message is handled later, by the event loop, so the refusal has to be seen
            // before the busy state is lifted. Otherwise the file might be cut after all.
            QTRY_COMPARE(boxes_->shown.size(), size_t{2});
            form->host.setBusyPointer(false);
            start({});
            // A start without a file must bring no box. Nothing can be waited for in that case, so
            // this leaves time for a wrong one to appear and be counted below.
            QTest::qWait(200);
            form->close();
        });
        QCOMPARE(run({}), 0);
        QCOMPARE(later.size(), size_t{3});
        for (const Later &one : later) {
            QCOMPARE(one.mode, Shell::Mode::HandedOver);
            QCOMPARE(one.status, 0);
            QVERIFY(!one.credits);
        }
        QCOMPARE(boxes_->shown.size(), size_t{2});
        QCOMPARE(boxes_->shown[0].text, std::string("Work done !\nFile splitted in 3 Parts."));
        QCOMPARE(boxes_->shown[1].message, Msg::HandedWhileWorking);
        QCOMPARE(boxes_->shown[1].text, "A cut or a join is running.\n" + busyFile.toStdString() +
                                            " was left as it is; open it again when it has finished.");
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("while busy.bin.0"))));
        QCOMPARE(QDir(work_).entryList(QDir::Files).size(), qsizetype{5}); // the two files and three parts
    }

    // Connections that say nothing are few and short-lived: past the cap the
    // oldest goes, and each goes after its idle time, so a later start's
    // message still gets through.
    void handoverHoldsFewIdleConnectionsAndStillHearsALaterStart() {
        std::vector<QByteArray> heard;
        HandoverListener listener([&](const QByteArray &message) { heard.push_back(message); });
        const QString name = QDir(temp_.path()).filePath(QStringLiteral("few.socket"));
        QVERIFY(listener.listen(name));
        struct stat st{};
        QVERIFY(::lstat(name.toLocal8Bit().constData(), &st) == 0);
        // No permission bits for group or others: only the owner can connect.
        QCOMPARE(st.st_mode & 077, 0u);
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        // Three times the cap, all kept open by the vector, so the listener has to drop
        // connections itself. Processing events on each turn lets it accept them as they come.
        for (int i = 0; i < 3 * HandoverListener::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(name);
            QVERIFY(idle.back()->waitForConnected(2000));
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(listener.connections() == HandoverListener::kMaxConnections, 20000);
        QLocalSocket later;
        later.connectToServer(name);
        QVERIFY(later.waitForConnected(2000));
        later.write("brolo-open\n/a file\n");
        QVERIFY(later.waitForBytesWritten(2000));
        later.disconnectFromServer();
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), size_t{1}, 20000);
        QCOMPARE(heard[0], QByteArray("brolo-open\n/a file\n"));
        // The clients in the vector are still held at this point, so reaching zero proves that the
        // listener closed the silent ones by its own timeout.
        QTRY_VERIFY_WITH_TIMEOUT(listener.connections() == 0, 20000);
        QCOMPARE(heard.size(), size_t{1}); // a dropped connection is no message
    }

    // Out of descriptors, the window waits and goes on listening: its socket
    // keeps its name, and the start that came meanwhile is heard once
    // descriptors are free.
    void handoverRidesOutALackOfDescriptors() {
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizers check memory through a pipe of their own, which a
        // process out of descriptors cannot open: they would report what
        // they could not look at.
        QSKIP("a process out of descriptors leaves the sanitizers none");
#endif
        // Uses up every descriptor of this process, lets a child connect meanwhile, then frees
        // them and expects the child's message to arrive.
        std::vector<QByteArray> heard;
        HandoverListener listener([&](const QByteArray &message) { heard.push_back(message); });
        const QString name = QDir(temp_.path()).filePath(QStringLiteral("spent.socket"));
        QVERIFY(listener.listen(name));
        rlimit was{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &was), 0);
        std::vector<int> fillers;
        rlimit low = was;
        // Only the soft limit is lowered, to keep the filling short. The hard limit stays, so the
        // old value can be set again without privileges.
        low.rlim_cur = 256;
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        // Checked directly after the loop, before another call can change errno: the opening must
        // have failed for lack of descriptors and for no other reason.
        QCOMPARE(errno, EMFILE);
        // The parent has no descriptor left for a client socket. The child has its own copy of the
        // table and can close eight entries there while the parent's stay full.
        const pid_t child = ::fork();
        if (child == 0) {
            for (int i = 0; i < 8; ++i)
                ::close(fillers[static_cast<std::size_t>(i)]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = name.toLocal8Bit();
            std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
            // The size less one leaves out the terminating zero, which is not part of the message.
            const char message[] = "brolo-open\n/meanwhile\n";
            // Connecting and writing work without an accept on the other side: the system holds
            // the connection and its bytes in the listening socket's queue.
            const bool sent = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                              ::write(fd, message, sizeof message - 1) == static_cast<ssize_t>(sizeof message - 1);
            ::_exit(sent ? 0 : 1);
        }
        QVERIFY(child > 0);
        int status = 0;
        // Once the child has ended well, its message is already queued, so the wait below tests
        // the listener and not the child's speed.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(status, 0);
        QTest::qWait(4 * HandoverListener::kPauseMilliseconds); // accepting fails meanwhile
        // Results are only noted here and checked after the descriptors and the limit are
        // restored. A failed check returns at once and would leave the remaining tests without
        // descriptors.
        const bool stillNamed = QFileInfo::exists(name);
        const bool heardMeanwhile = !heard.empty();
        for (const int fd : fillers)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &was);
        QVERIFY(stillNamed);
        QVERIFY(!heardMeanwhile);
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), size_t{1}, 20000);
        QCOMPARE(heard[0], QByteArray("brolo-open\n/meanwhile\n"));
    }

    // The lock and the socket never land in the current folder: a runtime
    // folder open to others gives way to a private one of the user's own.
    void lockAndSocketGoToAPrivateFolder() {
        const QByteArray cache = qgetenv("XDG_CACHE_HOME");
        const QString open = QDir(temp_.path()).filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        // Others may read and enter this folder, though not write to it; that alone is enough for
        // it to be passed over.
        QVERIFY(::chmod(open.toLocal8Bit().constData(), 0755) == 0);
        qputenv("XDG_CACHE_HOME", QDir(temp_.path()).filePath(QStringLiteral("cache")).toLocal8Bit());
        const QString own = QDir(temp_.path()).filePath(QStringLiteral("cache/brolo-runtime"));
        // Open to others, or none at all (not even a relative one): the user's own folder instead.
        for (const QString &runtime : {open, QString(), QStringLiteral("relative")})
            QCOMPARE(FileInstanceLock::PrivateFolder(runtime), own);
        // With access for the owner alone, the same folder is now taken as given.
        QVERIFY(::chmod(open.toLocal8Bit().constData(), 0700) == 0);
        QCOMPARE(FileInstanceLock::PrivateFolder(open), open);
        qputenv("XDG_CACHE_HOME", cache);
        struct stat st{};
        QVERIFY(::lstat(own.toLocal8Bit().constData(), &st) == 0);
        // The fallback folder was created by the calls above, and it must be closed to everyone
        // but its owner.
        QCOMPARE(st.st_mode & 0777, 0700u);
        QVERIFY(QDir::isAbsolutePath(FileInstanceLock::DefaultPath()));
    }

    void lockOfADeadProcessDoesNotBlock() {
        const QString lockPath = QDir(temp_.path()).filePath(QStringLiteral("dead.lock"));
        const QByteArray name = lockPath.toLocal8Bit();
        int ready[2];
        // The pipe tells the parent when the child really holds the lock. Without it, the first
        // attempt below could come too early and succeed.
        QCOMPARE(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            // Another instance: it takes the lock and waits, until it is killed.
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT, 0600);
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        QVERIFY(holder > 0);
        char ok = 0;
        QCOMPARE(::read(ready[0], &ok, 1), ssize_t{1});
        QCOMPARE(ok, '1');
        // Made while the other process is alive and used only after its death, to show that an
        // existing lock object can still succeed later.
        FileInstanceLock probe(lockPath);
        QVERIFY(!FileInstanceLock(lockPath).tryAcquire());
        ::kill(holder, SIGKILL); // a crash: no chance to clean up
        ::waitpid(holder, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        // The file stays behind after the crash, so its presence must not count as being locked.
        // The hold itself ended with the process, which waitpid has seen through to its end.
        QVERIFY(QFileInfo::exists(lockPath));
        QVERIFY(probe.tryAcquire());
    }

    // The question asks whether to cancel, so No opens the browser again and Yes gives up with an
    // empty path. /proc stands for a folder that cannot be written to. Two refusals and then the
    // work folder make three browsers and two boxes.
    void folderChooserLoopsUntilAWritableFolderOrGivingUp() {
        DesktopHost host(*boxes_, *folders_);
        host.language = "ingles";
        folders_->answers = {QStringLiteral("/proc"), QStringLiteral("/proc"), work_};
        boxes_->answers = {BoxAnswer::No, BoxAnswer::No};
        QCOMPARE(QString::fromStdString(host.chooseTargetFolder()), work_);
        QCOMPARE(folders_->titles.size(), 3);
        QCOMPARE(folders_->titles[0], QStringLiteral("Seleccione la carpeta DESTINO"));
        QCOMPARE(boxes_->shown.size(), size_t{2});
        QCOMPARE(boxes_->shown[0].text,
                 std::string("No tiene acceso de escritura a esa ruta !\r\n\r\n¿Desea cancelar la operacion?"));
        QCOMPARE(boxes_->shown[0].title, std::string("  Quorvell"));

        folders_->answers = {QStringLiteral("/proc")};
        boxes_->answers = {BoxAnswer::Yes};
        QCOMPARE(host.chooseTargetFolder(), std::string());
        // With no answers left the scripted browser returns an empty name, which is how a
        // cancelled one looks.
        folders_->answers.clear();
        boxes_->shown.clear();
        QCOMPARE(host.chooseTargetFolder(), std::string()); // a cancelled browser asks nothing more
        QVERIFY(boxes_->shown.empty());
    }

    // Closing the window during a cut: the credits, then the end, with no
    // result box left waiting for an answer and no window coming back.
    void closingDuringACutEndsWithoutABox() {
        QFile big(path(QStringLiteral("big.bin")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Sets the size to 67108864 bytes without writing them, which is quick and still gives 64
        // parts at a segment size of 1, enough work to be interrupted.
        QVERIFY(big.resize(64 << 20));
        big.close();
        ScriptedFileDialogBackend files;
        files.answers = {path(QStringLiteral("big.bin"))};
        FileDialogBackend *const before = FileDialog::backend;
        // The backend is shared by the whole program, so the previous one is kept and put back
        // after the run.
        FileDialog::backend = &files;
        bool closed = false;
        bool shownAgain = false;
        QTimer::singleShot(0, [&] {
            MainForm *form = nullptr;
            for (QWidget *widget : QApplication::topLevelWidgets())
                form = form != nullptr ? form : qobject_cast<MainForm *>(widget);
            QVERIFY(form != nullptr);
            QTest::mousePress(form->caja1, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::mouseRelease(form->caja1, Qt::LeftButton, {}, QPoint(10, 10));
            form->txtSegSize->setText(QStringLiteral("1"));
            // At the cut's first look at its events.
            QTimer::singleShot(0, form, [&closed, form] { closed = form->close(); });
            // The click returns only when the cut has ended. The cut handles events as it goes, so
            // the timer set just before closes the window in the middle of it, and the next line
            // sees the state afterwards.
            QTest::mouseClick(form->lblInitialize, Qt::LeftButton, {}, QPoint(5, 5));
            shownAgain = form->isVisible();
        });
        QCOMPARE(run({}), 0);
        // Restored before the checks, since a failing one returns and would leave the pointer on a
        // local object that is gone.
        FileDialog::backend = before;
        QVERIFY(closed);
        QVERIFY(!shownAgain);
        QCOMPARE(boxes_->shown.size(), size_t{0});
    }

    void creditsWindow() {
        SplashForm splash(3, 4000);
        QCOMPARE(splash.size(), QSize(260, 145));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        const QImage picture = SplashForm::CreditsPicture();
        QCOMPARE(picture.size(), QSize(260, 145));
        QVERIFY(picture.pixelColor(5, 5) != picture.pixelColor(5, 140)); // drawn, not blank
        // The first number comes back through the finished signal and the second is the time in
        // milliseconds. The starting value of -1 tells a signal that has not come from a real
        // code.
        SplashForm quick(7, 10);
        int ended = -1;
        QObject::connect(&quick, &SplashForm::finished, [&](int code) { ended = code; });
        QTRY_COMPARE(ended, 7);
    }
};

int main(int argc, char **argv) {
    // Has to be set before the application object is created, which is when Qt chooses its
    // platform. A value already in the environment wins, so the tests can also be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Windows open and close many times in this one process, and closing the last one must not by
    // itself end the event loop in use.
    QApplication::setQuitOnLastWindowClosed(false);
    ShellTest test;
    // The result is the number of failed checks' tests as Qt Test reports it, so zero means that
    // all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "shell_test.moc"
