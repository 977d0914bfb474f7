#pragma once

// Real full disks and read-only folders for the score tests: a private tmpfs
// (or a read-only bind of one file) for the length of a test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace testmount {

// A tmpfs mounted on a scratch folder for the length of a test, to get a
// real full disk or a real read-only folder; or a file bound onto itself,
// to make just that file read-only. Mounting needs root (or the right
// capability); tests that need one skip when it is refused.
class ScratchMount {
public:
    ScratchMount() = default;
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;
    ~ScratchMount() { unmount(); }

    bool mountTmpfs(const QString &folder, const char *options)
    {
        QDir().mkpath(folder);
        path_ = QFile::encodeName(folder);
        return done(::mount("tmpfs", path_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options));
    }

    bool bindReadOnly(const QString &file)
    {
        path_ = QFile::encodeName(file);
        if (!done(::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr)))
            return false;
        if (::mount(nullptr, path_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            error_ = std::strerror(errno);
            unmount();
            return false;
        }
        return true;
    }

    bool remount(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", path_.constData(), "tmpfs", flags, nullptr) == 0;
    }

    void unmount()
    {
        if (mounted_)
            ::umount2(path_.constData(), MNT_DETACH);
        mounted_ = false;
    }

    std::string error() const { return error_; }

private:
    bool done(int rc)
    {
        mounted_ = rc == 0;
        if (!mounted_)
            error_ = std::strerror(errno);
        return mounted_;
    }

    QByteArray path_;
    bool mounted_ = false;
    std::string error_;
};

// A folder that can be made read-only and writable again: for an ordinary
// user by its permissions; for root, who may write anywhere, a tmpfs
// remounted read-only.
class LockableFolder {
public:
    // tmpfsOptions: the size of root's tmpfs, e.g. "size=1m".
    LockableFolder(const QString &folder, const char *tmpfsOptions)
        : folder_(folder)
    {
        if (::geteuid() != 0)
            ready_ = QDir().mkpath(folder);
        else if (!(ready_ = disk_.mountTmpfs(folder, tmpfsOptions)))
            whyNot_ = "cannot mount a small tmpfs here (" + disk_.error() + ")";
    }
    ~LockableFolder() { unlock(); }

    bool ready() const { return ready_; }
    std::string whyNot() const { return whyNot_; }

    bool lock()
    {
        if (::geteuid() != 0)
            return QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return disk_.remount(true);
    }
    bool unlock()
    {
        if (::geteuid() != 0)
            return QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
        return disk_.remount(false);
    }

private:
    QString folder_;
    ScratchMount disk_;
    bool ready_ = false;
    std::string whyNot_;
};

} // namespace testmount
