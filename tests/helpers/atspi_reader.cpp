// A screen reader's client in a process of its own: it reads an application's accessibility tree
// over the desktop's accessibility bus (AT-SPI), as Orca and its tools do, in a tight loop. Of
// each node it asks the name, description, role, state, interfaces, actions and text, and the
// child count; then each child by index up to the larger of that count and the one it read on
// its last pass (so a child that went away meanwhile is asked for too, as by a reader whose
// count is stale). A level's questions go out together and are answered in turn. Hidden nodes
// are passed over, unless they showed on the last pass.
//
//   atspi-reader --pid PID [--commands]
//
// It finds the application by its process id on the accessibility bus and walks until that
// process ends. With --commands it writes "walked W" after each pass and reads lines on its
// standard input, each answered by one line:
//   act NAME   performs every action but "SetFocus" that the showing node named NAME offers, one
//              at a time; after each, waits until the node reads selected or checked, and answers
//              "acted NAME ACTION: selected S, others O, role ROLE" (S is 1 when it did, O how
//              many of its siblings read selected or checked then; several actions are joined
//              by "; "), or "failed NAME: REASON".
//   quit       ends the walk.
// The last line is "read W walks, N nodes, E errors": answers with an error (an object gone
// meanwhile) are counted, not fatal; ATSPI_READER_DEBUG=1 prints each on standard error. Every
// few walks one also goes into hidden nodes, and each node that reads SHOWING under one that does
// not (the reader would read it, though it is not on screen) is written as "showing while hidden:
// ROLE "NAME" under ROLE "NAME"", once; the last line counts them. Exits
// 0; 3 when, with --commands, the application's connection went away before "quit" (it
// crashed); 2 when the application never came on the bus.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <optional>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString actionInterface = QStringLiteral("org.a11y.atspi.Action");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// AT-SPI's state numbers.
constexpr int stateChecked = 4;
constexpr int stateSelected = 23;
constexpr int stateShowing = 25;
constexpr int stateVisible = 30;
// A reader waits this long for an answer before it gives up on one.
constexpr int callTimeoutMs = 10000;
constexpr int maxDepth = 64;
constexpr int maxNodesPerWalk = 20000;
// Every this many walks, one goes into what is hidden too, looking for nodes that say they show
// under one that does not (a list's rows reading as shown while their page is hidden).
constexpr int sweepEvery = 2;
// At most this many such nodes are written out; the rest are counted.
constexpr int maxShowingWhileHidden = 40;

struct Node
{
    QString service;
    QString path;
    // The nearest node above that does not show, when one does not: what lies under it is not
    // on screen whatever it says.
    QString hiddenAbove;
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

class Reader
{
public:
    Reader(QDBusConnection bus, QString service)
        : m_bus(std::move(bus))
        , m_service(std::move(service))
    {
    }

    // One pass over the whole tree; false once the application's connection is gone.
    bool walk()
    {
        m_visited.clear();
        m_budget = maxNodesPerWalk;
        m_sweep = m_walks % sweepEvery == sweepEvery - 1;
        visit({ m_service, rootPath, {} });
        m_visibleBefore = std::exchange(m_visibleNow, {});
        confirmShowingWhileHidden();
        ++m_walks;
        return alive();
    }

    bool alive() const { return m_bus.interface()->isServiceRegistered(m_service).value(); }
    int walks() const { return m_walks; }

    QString act(const QString &name)
    {
        const std::optional<Node> node = find({ m_service, rootPath, {} }, name, 0);
        if (!node)
            return QStringLiteral("failed %1: no node of that name offers an action").arg(name);
        const QStringList actions = actionNames(call(*node, actionInterface, QStringLiteral("GetActions")));
        QStringList answers;
        for (int i = 0; i < actions.size(); ++i) {
            if (actions.at(i) == QLatin1String("SetFocus"))
                continue;
            const QDBusMessage done = call(*node, actionInterface, QStringLiteral("DoAction"), { i });
            if (done.type() != QDBusMessage::ReplyMessage)
                return QStringLiteral("failed %1: %2 not done: %3").arg(name, actions.at(i), done.errorMessage());
            // The application acts in its own time (a click is animated): the state is read
            // until it shows the change, for a while.
            bool selected = false;
            const QDeadlineTimer deadline(5000);
            while (!(selected = chosen(*node)) && !deadline.hasExpired())
                QThread::msleep(20);
            int others = 0;
            if (const std::optional<Node> parent = reference(property(*node, QStringLiteral("Parent")))) {
                const int count = property(*parent, QStringLiteral("ChildCount")).toInt();
                for (int c = 0; c < count; ++c) {
                    const std::optional<Node> sibling = reference(
                        first(call(*parent, accessibleInterface, QStringLiteral("GetChildAtIndex"), { c })));
                    if (sibling && sibling->path != node->path && chosen(*sibling))
                        ++others;
                }
            }
            answers << QStringLiteral("acted %1 %2: selected %3, others %4, role %5")
                           .arg(name, actions.at(i))
                           .arg(selected ? 1 : 0)
                           .arg(others)
                           .arg(first(call(*node, accessibleInterface, QStringLiteral("GetRoleName"))).toString());
        }
        if (answers.isEmpty())
            return QStringLiteral("failed %1: it offers no action but SetFocus").arg(name);
        return answers.join(QStringLiteral("; "));
    }

    QString summary() const
    {
        return QStringLiteral("read %1 walks, %2 nodes, %3 errors, %4 showing while hidden")
            .arg(m_walks)
            .arg(m_nodes)
            .arg(m_errors)
            .arg(m_showingWhileHidden.size());
    }

private:
    // A question sent without waiting for its answer: a node's questions go out together and
    // the application answers them in turn.
    QDBusPendingCall send(
        const Node &node, const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(args);
        return m_bus.asyncCall(message, callTimeoutMs);
    }
    QDBusMessage answer(QDBusPendingCall &pending)
    {
        pending.waitForFinished();
        const QDBusMessage reply = pending.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ++m_errors;
            if (qEnvironmentVariableIsSet("ATSPI_READER_DEBUG"))
                QTextStream(stderr) << reply.errorName() << ": " << reply.errorMessage() << '\n';
        }
        return reply;
    }
    QDBusMessage call(const Node &node, const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusPendingCall pending = send(node, interface, method, args);
        return answer(pending);
    }
    QDBusPendingCall sendGet(const Node &node, const QString &name)
    {
        return send(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { accessibleInterface, name });
    }
    QVariant property(const Node &node, const QString &name)
    {
        QDBusPendingCall pending = sendGet(node, name);
        return first(answer(pending)).value<QDBusVariant>().variant();
    }

    static QVariant first(const QDBusMessage &reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return reply.arguments().constFirst();
    }
    static std::optional<Node> reference(const QVariant &value)
    {
        if (!value.canConvert<QDBusArgument>())
            return std::nullopt;
        const QDBusArgument argument = value.value<QDBusArgument>();
        Node node;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> node.service >> path;
        argument.endStructure();
        node.path = path.path();
        if (node.path.isEmpty() || node.path == nullPath)
            return std::nullopt;
        return node;
    }
    static QList<uint> states(const QDBusMessage &reply)
    {
        QList<uint> words;
        const QVariant value = first(reply);
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> words;
        else
            words = value.value<QList<uint>>();
        return words;
    }
    static bool has(const QList<uint> &words, int state)
    {
        const int word = state / 32;
        return word < words.size() && (words.at(word) & (1u << (state % 32)));
    }
    static QStringList actionNames(const QDBusMessage &reply)
    {
        QStringList names;
        const QVariant value = first(reply);
        if (!value.canConvert<QDBusArgument>())
            return names;
        const QDBusArgument argument = value.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString name, description, keyBinding;
            argument.beginStructure();
            argument >> name >> description >> keyBinding;
            argument.endStructure();
            names << name;
        }
        argument.endArray();
        return names;
    }

    bool chosen(const Node &node)
    {
        const QList<uint> words = states(call(node, accessibleInterface, QStringLiteral("GetState")));
        return has(words, stateSelected) || has(words, stateChecked);
    }

    // The tree level by level: each level's questions go out together, then its children's.
    void visit(const Node &root)
    {
        struct Asked
        {
            Node node;
            QDBusPendingCall name, description, role, state, offered, count;
            QList<QDBusPendingCall> more, children;
            QString hidden;
        };
        QList<Node> level { root };
        for (int depth = 0; !level.isEmpty() && depth <= maxDepth && m_budget > 0; ++depth) {
            QList<Asked> asked;
            for (const Node &node : std::as_const(level)) {
                if (m_budget <= 0 || m_visited.contains(node.path))
                    continue;
                m_visited.insert(node.path);
                --m_budget;
                ++m_nodes;
                // What a reader asks of each node: its name, description, role, state, what it
                // offers and how many children it has; then its actions and text where it has
                // them, and its children.
                asked.append(
                    { node, sendGet(node, QStringLiteral("Name")), sendGet(node, QStringLiteral("Description")),
                        send(node, accessibleInterface, QStringLiteral("GetRole")),
                        send(node, accessibleInterface, QStringLiteral("GetState")),
                        send(node, accessibleInterface, QStringLiteral("GetInterfaces")),
                        sendGet(node, QStringLiteral("ChildCount")), {}, {}, {} });
            }
            for (Asked &a : asked) {
                answer(a.name);
                answer(a.description);
                answer(a.role);
                const QList<uint> state = states(answer(a.state));
                const bool visible = has(state, stateVisible);
                const bool showing = has(state, stateShowing);
                if (m_sweep && showing && !a.node.hiddenAbove.isEmpty())
                    m_candidates.emplace_back(a.node.path, a.node.hiddenAbove);
                const QStringList interfaces = first(answer(a.offered)).toStringList();
                const int children = first(answer(a.count)).value<QDBusVariant>().variant().toInt();
                if (interfaces.contains(actionInterface))
                    a.more << send(a.node, actionInterface, QStringLiteral("GetActions"));
                if (interfaces.contains(textInterface))
                    a.more << send(a.node, textInterface, QStringLiteral("GetText"), { 0, -1 });
                // What is hidden (a pane not shown) is passed over, unless it showed on the last
                // pass: a reader goes on asking about what it knew for a moment after it went,
                // with the child count it read then when that was larger.
                if (visible)
                    m_visibleNow.insert(a.node.path);
                const bool known = visible || depth == 0 || m_visibleBefore.contains(a.node.path) || m_sweep;
                // The application's root shows nothing of its own; below it, a node that does not
                // show hides what it holds.
                a.hidden = !a.node.hiddenAbove.isEmpty() ? a.node.hiddenAbove
                    : depth > 0 && !showing              ? a.node.path
                                                         : QString();
                const int count = known ? qMax(children, m_lastCounts.value(a.node.path)) : 0;
                m_lastCounts.insert(a.node.path, children);
                for (int i = 0; i < count; ++i)
                    a.children << send(a.node, accessibleInterface, QStringLiteral("GetChildAtIndex"), { i });
            }
            QList<Node> next;
            for (Asked &a : asked) {
                for (QDBusPendingCall &pending : a.more)
                    answer(pending);
                for (QDBusPendingCall &pending : a.children) {
                    if (std::optional<Node> child = reference(first(answer(pending)))) {
                        child->hiddenAbove = a.hidden;
                        next << *child;
                    }
                }
            }
            level = next;
        }
    }

    // Each node seen showing under one that does not is asked again once the walk is done: the
    // hidden node, the node, the hidden node again (a pane shown or hidden meanwhile, an object
    // gone, is not one). One that holds is written out the first time: its role and name, and the
    // hidden node's.
    void confirmShowingWhileHidden()
    {
        const auto candidates = std::exchange(m_candidates, {});
        for (const auto &[path, hiddenPath] : candidates) {
            const Node node { m_service, path, {} };
            const Node hidden { m_service, hiddenPath, {} };
            const auto showing = [this](const Node &n) {
                const QDBusMessage reply = call(n, accessibleInterface, QStringLiteral("GetState"));
                return reply.type() != QDBusMessage::ReplyMessage || has(states(reply), stateShowing);
            };
            if (showing(hidden) || !showing(node) || showing(hidden))
                continue;
            const QString what = describe(node), under = describe(hidden);
            if (what.isEmpty() || under.isEmpty())
                continue;
            const QString line = QStringLiteral("%1 under %2").arg(what, under);
            if (m_showingWhileHidden.contains(line))
                continue;
            m_showingWhileHidden.insert(line);
            if (m_showingWhileHidden.size() <= maxShowingWhileHidden)
                out() << "showing while hidden: " << line << Qt::endl;
        }
    }
    // A node's role and name; empty when it is gone.
    QString describe(const Node &node)
    {
        const QString role = first(call(node, accessibleInterface, QStringLiteral("GetRoleName"))).toString();
        if (role.isEmpty())
            return {};
        return QStringLiteral("%1 \"%2\"")
            .arg(role, property(node, QStringLiteral("Name")).toString().simplified().left(60));
    }

    std::optional<Node> find(const Node &node, const QString &name, int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        if (property(node, QStringLiteral("Name")).toString() == name
            && first(call(node, accessibleInterface, QStringLiteral("GetInterfaces")))
                   .toStringList()
                   .contains(actionInterface)
            && has(states(call(node, accessibleInterface, QStringLiteral("GetState"))), stateShowing))
            return node;
        const int count = property(node, QStringLiteral("ChildCount")).toInt();
        for (int i = 0; i < count; ++i) {
            const std::optional<Node> child
                = reference(first(call(node, accessibleInterface, QStringLiteral("GetChildAtIndex"), { i })));
            if (!child)
                continue;
            if (const std::optional<Node> found = find(*child, name, depth + 1))
                return found;
        }
        return std::nullopt;
    }

    QDBusConnection m_bus;
    QString m_service;
    QSet<QString> m_visited;
    QSet<QString> m_visibleNow;
    QSet<QString> m_visibleBefore;
    QHash<QString, int> m_lastCounts;
    bool m_sweep = false;
    QList<std::pair<QString, QString>> m_candidates;
    QSet<QString> m_showingWhileHidden;
    int m_budget = 0;
    int m_walks = 0;
    long long m_nodes = 0;
    long long m_errors = 0;
};

std::optional<QString> accessibilityBusAddress()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().toString();
}

// The application's connection to the accessibility bus, found by its process id: the one that
// answers for the application's root (a process may hold more than one).
std::optional<QString> applicationService(QDBusConnection &bus, uint pid)
{
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1Char(':')) || bus.interface()->servicePid(name).value() != pid)
            continue;
        const QDBusMessage role
            = bus.call(QDBusMessage::createMethodCall(name, rootPath, accessibleInterface, QStringLiteral("GetRole")),
                QDBus::Block, callTimeoutMs);
        if (role.type() == QDBusMessage::ReplyMessage)
            return name;
    }
    return std::nullopt;
}

bool processExists(uint pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// A line from standard input when a whole one is there; empty otherwise. `closed` once it ended.
QString pendingLine(bool &closed)
{
    static QByteArray buffer;
    if (!buffer.contains('\n')) {
        pollfd fd { STDIN_FILENO, POLLIN, 0 };
        if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP)))
            return {};
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            closed = true;
            return {};
        }
        buffer.append(chunk, got);
    }
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0)
        return {};
    const QString line = QString::fromUtf8(buffer.left(end)).trimmed();
    buffer.remove(0, end + 1);
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    uint pid = 0;
    bool commands = false;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--pid") && i + 1 < args.size())
            pid = args.at(++i).toUInt();
        else if (args.at(i) == QLatin1String("--commands"))
            commands = true;
    }
    if (pid == 0) {
        QTextStream(stderr) << "usage: atspi-reader --pid PID [--commands]\n";
        return 1;
    }

    // The accessibility bus, and the application on it, once they are there.
    const QDeadlineTimer findDeadline(30000);
    std::optional<QString> address;
    while (!(address = accessibilityBusAddress()) && !findDeadline.hasExpired() && processExists(pid))
        QThread::msleep(50);
    if (!address) {
        out() << "no accessibility bus" << Qt::endl;
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(*address, QStringLiteral("a11y"));
    std::optional<QString> service;
    while (bus.isConnected() && !(service = applicationService(bus, pid)) && !findDeadline.hasExpired()
        && processExists(pid))
        QThread::msleep(50);
    if (!service) {
        out() << "the application never came on the accessibility bus" << Qt::endl;
        return 2;
    }
    out() << "reading " << *service << Qt::endl;

    Reader reader(bus, *service);
    bool gone = false;
    bool closed = false;
    for (;;) {
        if (!reader.walk()) {
            // Without commands the application's end is the walk's end; the caller judges how it
            // ended. With them, the application is to stay until told.
            gone = commands;
            break;
        }
        if (!commands) {
            if (!processExists(pid))
                break;
            continue;
        }
        out() << "walked " << reader.walks() << Qt::endl;
        bool quit = false;
        for (QString line = pendingLine(closed); !line.isEmpty(); line = pendingLine(closed)) {
            if (line == QLatin1String("quit")) {
                quit = true;
                break;
            }
            if (line.startsWith(QLatin1String("act ")))
                out() << reader.act(line.mid(4)) << Qt::endl;
        }
        if (quit || closed)
            break;
    }
    if (gone)
        out() << "the application's connection went away" << Qt::endl;
    out() << reader.summary() << Qt::endl;
    return gone ? 3 : 0;
}
