// QSettings does the INI format; this file does the file handling around it.
//
// Two properties of QSettings (Qt 6.4) shape it. First, QSettings keeps the
// parsed contents of every file it has opened, under the file's name, and serves
// later opens from them while the file's size and time stamp look unchanged, so
// a file replaced within the same millisecond by one of the same size would be
// read stale. Every parse therefore goes through a file in memory with a time
// stamp no earlier parse had. Second, when the file QSettings writes cannot be
// written in full, it still renames it over the old one and reports success. So
// QSettings only ever writes into a staging folder beside the settings file
// (never the temporary folder, whose state must not decide whether settings
// can be kept); what it wrote is parsed back and compared with what was meant,
// and only then put in place of the settings file.
//
// Each change reads the file, changes the values and writes the file back while
// holding a lock on the file's folder, so that instances sharing the file do
// not lose each other's changes or interleave them.
#include "config/qt/Registry.h"

#include "config/Properties.h"
#include "core/FileInput.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tumo {

namespace {

constexpr char organisation[] = "Pellam";

using Settings = QMap<QString, QVariant>;

enum class Read { whole, damaged, unreadable };

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString groupOf(std::string_view path)
{
    return toQString(path).split(QRegularExpression(R"([\\/])"), Qt::SkipEmptyParts).join(u'/');
}

// A settings file is text of a few kilobytes; anything longer is not one.
constexpr size_t settingsLimit = size_t { 1 } << 20;

Read readFile(const std::string& name, QByteArray& bytes)
{
    bytes.clear();
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(name), error) && !error)
        return Read::whole;
    std::vector<uint8_t> content;
    if (Result read = readInput(name, settingsLimit, content); !read) {
        Log::write("Registry: %s: %s", name.c_str(), read.reason().c_str());
        return Read::unreadable;
    }
    bytes = QByteArray(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size()));
    return Read::whole;
}

// The bytes in a file of memory of their own, which /proc/self/fd names; its
// time stamp is one no earlier call of the process gave, so that QSettings
// never takes it for a file it has parsed already. -1 when none can be made.
int memoryFile(const QByteArray& bytes)
{
    static std::atomic<long> stamps { 0 };
    const int fd = ::memfd_create("tumo-settings", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const char* data = bytes.constData();
    for (qsizetype left = bytes.size(); left > 0;) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written <= 0 && errno != EINTR) {
            ::close(fd);
            return -1;
        }
        if (written > 0) {
            data += written;
            left -= written;
        }
    }
    const long stamp = ++stamps;
    const timespec times[2] = { { stamp, 0 }, { stamp, 0 } };
    if (::futimens(fd, times) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Read parse(const QByteArray& bytes, Settings& values)
{
    values.clear();
    if (bytes.isEmpty())
        return Read::whole;
    const int fd = memoryFile(bytes);
    if (fd < 0) {
        Log::write("Registry: cannot parse the settings: %s", std::strerror(errno));
        return Read::unreadable;
    }
    QSettings::Status status = QSettings::AccessError;
    {
        QSettings settings(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
        const QStringList keys = settings.allKeys();
        for (const QString& key : keys) {
            // QSettings hands a key read from a file back as it stands ("a//b",
            // "a/" from a section "[a/]") but writes it in its normal form, with no
            // empty part; kept as read, such a key would never compare equal after
            // a rewrite, and no write to the file could succeed again.
            const QString normal = key.split(u'/', Qt::SkipEmptyParts).join(u'/');
            if (!normal.isEmpty())
                values.insert(normal, settings.value(key));
        }
        status = settings.status();
    }
    ::close(fd);
    switch (status) {
    case QSettings::NoError: return Read::whole;
    case QSettings::FormatError: return Read::damaged;
    case QSettings::AccessError: break;
    }
    return Read::unreadable;
}

Read load(const std::string& name, Settings& values)
{
    QByteArray bytes;
    const Read read = readFile(name, bytes);
    if (read != Read::whole) {
        values.clear();
        return read;
    }
    return parse(bytes, values);
}

// Whether any key of values is one of the program's settings, in whatever group.
bool holdsOurSettings(const Settings& values)
{
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        const QString name = value.key().section(u'/', -1);
        for (const char* known : propertyNames)
            if (name == QLatin1String(known))
                return true;
    }
    return false;
}

// Integers are stored as their decimal text; anything else under an integer's
// name is of the wrong type.
bool toInt(const QVariant& stored, int& value)
{
    const int type = stored.typeId();
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return false;
    bool ok = false;
    const qlonglong number = stored.toString().toLongLong(&ok, 10);
    if (!ok || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(number);
    return true;
}

// Texts are stored as text when they are valid UTF-8 and as bytes otherwise, so
// that any byte string reads back unchanged.
QVariant fromText(std::string_view text)
{
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() == bytes)
        return decoded;
    return bytes;
}

std::optional<QByteArray> toText(const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::QString: return stored.toString().toUtf8();
    case QMetaType::QByteArray: return stored.toByteArray();
    default: return std::nullopt;
    }
}

// A text with a lone surrogate, which an escape in a file can make and QSettings
// cannot write: it puts U+FFFD or nothing in its place.
bool hasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// The values QSettings writes and reads back unchanged, which a rewritten file
// must hold exactly: texts without a lone surrogate and byte strings, the only
// values this store writes. Any other value comes from a file someone else
// wrote, and QSettings may read it back changed (a list holding a zero byte
// comes back as a list of variants); for those the key must be there.
bool exactOnRewrite(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString: return !hasLoneSurrogate(value.toString());
    case QMetaType::QByteArray: return true;
    default: return false;
    }
}

// Whether the file read back holds what was meant.
bool holdsAsMeant(const Settings& written, const Settings& meant)
{
    if (written.keys() != meant.keys())
        return false;
    for (auto value = meant.cbegin(); value != meant.cend(); ++value)
        if (exactOnRewrite(value.value()) && written.value(value.key()) != value.value())
            return false;
    return true;
}

// The bytes of an INI file holding exactly values, written by QSettings into a
// staging folder made beside near and read back; nothing, with the reason in
// reason, when that fails or what was written does not read back as meant.
std::optional<QByteArray> stage(const std::string& near, const Settings& values, std::string& reason)
{
    const StagingFolder staging(near);
    if (staging.path().empty()) {
        reason = staging.failure();
        return std::nullopt;
    }
    // The folder by its descriptor, as Qt cannot name every folder a byte
    // string can.
    const int folderFd = ::open(staging.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    const QString scratch = QStringLiteral("/proc/self/fd/%1/settings.ini").arg(folderFd);
    std::optional<QByteArray> bytes;
    QSettings::Status status;
    {
        QSettings out(scratch, QSettings::IniFormat);
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            out.setValue(value.key(), value.value());
        out.sync();
        status = out.status();
    }
    QFile in(scratch);
    Settings written;
    if (status == QSettings::NoError && in.open(QIODevice::ReadOnly)) {
        bytes = in.readAll();
        if (in.error() != QFileDevice::NoError || parse(*bytes, written) != Read::whole
            || !holdsAsMeant(written, values))
            bytes.reset();
    }
    in.close();
    ::close(folderFd);
    // QSettings tells no reason, and may report success for a file it could
    // not write in full.
    if (!bytes)
        reason = "the new settings could not be written in full";
    return bytes;
}

// Replaces the settings file by one holding exactly values. The bytes are
// staged beside the file. A device or FIFO, which is written in place and has
// nothing on disk to be kept whole (and whose folder, /dev, takes no folder of
// a user's), is staged in shared memory's folder; so is a file whose staging
// failed, so that the write of the file itself meets what stopped it (a full
// disk) and names it.
Result commit(const std::string& name, const Settings& values)
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)
        && !std::filesystem::create_directories(folder, error)) {
        Log::write("Registry: cannot write %s: %s", name.c_str(), error.message().c_str());
        return Result::failure("its folder cannot be made: " + error.message());
    }
    struct stat status { };
    const bool inPlace = ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    std::string reason;
    std::optional<QByteArray> bytes = inPlace ? std::nullopt : stage(name, values, reason);
    if (!bytes)
        bytes = stage("/dev/shm/tumo-settings", values, reason);
    if (!bytes) {
        Log::write("Registry: cannot write %s: %s", name.c_str(), reason.c_str());
        return Result::failure(reason);
    }
    const std::span<const uint8_t> content(
        reinterpret_cast<const uint8_t*>(bytes->constData()), static_cast<size_t>(bytes->size()));
    return replaceFile(name, { content });
}

// An exclusive lock on the folder of the settings file for as long as it
// lives; every instance takes it around its read, change and write. Where the
// folder cannot be locked (a file system without locks) the change goes ahead
// unlocked, as it did before locks.
class FolderLock {
public:
    explicit FolderLock(const std::string& file)
    {
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd = -1;
};

} // namespace

Registry::Registry(std::string_view title, const std::string& named)
    : Repository(title)
{
    // The chosen name is taken as the bytes it is: a name that is not valid
    // UTF-8 still names that very file.
    const char* chosen = named.empty() ? std::getenv("TUMO_SETTINGS") : named.c_str();
    std::error_code error;
    if (chosen && *chosen) {
        const std::filesystem::path absolute
            = std::filesystem::absolute(std::filesystem::path(chosen), error);
        file = error ? std::string(chosen) : absolute.string();
    } else {
        // On Linux the native form is this very INI file.
        const QString name
            = QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation, toQString(title))
                  .fileName();
        file = QFile::encodeName(QFileInfo(name).absoluteFilePath()).toStdString();
    }

    QByteArray bytes;
    Settings values;
    const Read read = readFile(file, bytes) == Read::whole ? parse(bytes, values) : Read::unreadable;
    if (read == Read::unreadable) {
        Log::write(
            "Registry: cannot read the settings file %s; the settings take their defaults.", file.c_str());
        return;
    }
    // A file the user named that holds none of the program's settings is some
    // other file of theirs: it is never written.
    if (chosen && *chosen && !bytes.isEmpty() && !holdsOurSettings(values)) {
        foreign = true;
        Log::write("Registry: %s holds none of the program's settings; it is left as it is.", file.c_str());
        return;
    }
    if (read == Read::damaged)
        Log::write("Registry: the settings file %s is damaged; what cannot be read takes its default.",
            file.c_str());
}

Registry::~Registry() = default;

namespace {

// The key of name under path, or nothing for a path that names no group.
std::optional<QString> keyOf(const std::string& ownPath, std::string_view path, std::string_view name)
{
    const QString group = groupOf(path);
    if (group.isEmpty())
        return std::nullopt;
    if (group == groupOf(ownPath))
        return toQString(name);
    return group + u'/' + toQString(name);
}

// Reads the file, lets change alter its values and writes them back, all under
// the folder's lock.
Result update(const std::string& file, const std::function<void(Settings&)>& change)
{
    const FolderLock lock(file);
    Settings values;
    if (load(file, values) == Read::unreadable)
        return Result::failure("it cannot be read");
    change(values);
    return commit(file, values);
}

} // namespace

int Registry::writeSettings(std::span<const Setting> settings)
{
    if (foreign)
        return refuse(true);
    return written(update(file, [&](Settings& values) {
        for (const Setting& setting : settings) {
            const QString key = toQString(setting.name);
            if (!setting.changed && values.contains(key))
                continue;
            if (const int* number = std::get_if<int>(&setting.value))
                values.insert(key, QString::number(*number));
            else
                values.insert(key, fromText(std::get<std::string_view>(setting.value)));
        }
    }));
}

int Registry::writeIntAt(std::string_view path, std::string_view name, int value)
{
    const std::optional<QString> key = keyOf(keyPath(), path, name);
    if (!key || foreign)
        return refuse(key.has_value());
    return written(update(file, [&](Settings& values) { values.insert(*key, QString::number(value)); }));
}

bool Registry::readIntAt(std::string_view path, std::string_view name, int& value)
{
    const std::optional<QString> key = keyOf(keyPath(), path, name);
    Settings values;
    if (!key || foreign || load(file, values) == Read::unreadable)
        return false;
    const auto stored = values.constFind(*key);
    if (stored != values.cend() && toInt(*stored, value))
        return true;
    // Missing or of the wrong type: the default takes its place, unless another
    // instance stored a value meanwhile.
    bool found = false;
    static_cast<void>(update(file, [&](Settings& now) {
        const auto there = now.constFind(*key);
        found = there != now.cend() && toInt(*there, value);
        if (!found)
            now.insert(*key, QString::number(value));
    }));
    return found;
}

int Registry::writeTextAt(std::string_view path, std::string_view name, std::string_view text)
{
    const std::optional<QString> key = keyOf(keyPath(), path, name);
    if (!key || foreign)
        return refuse(key.has_value());
    return written(update(file, [&](Settings& values) { values.insert(*key, fromText(text)); }));
}

int Registry::refuse(bool keyed)
{
    noteFailure(keyed ? "it holds none of the program's settings" : "the path names no group");
    return 1;
}

int Registry::written(const Result& committed)
{
    if (committed)
        return 0;
    noteFailure(committed.reason());
    return 1;
}

bool Registry::readTextAt(std::string_view path, std::string_view name, std::span<char> buffer)
{
    copyText({}, buffer);
    const std::optional<QString> key = keyOf(keyPath(), path, name);
    Settings values;
    if (!key || foreign || load(file, values) == Read::unreadable)
        return false;
    const auto stored = values.constFind(*key);
    if (stored == values.cend())
        return false;
    const std::optional<QByteArray> text = toText(*stored);
    if (!text)
        return false;
    return copyText(std::string_view(text->constData(), static_cast<std::size_t>(text->size())), buffer);
}

} // namespace tumo
