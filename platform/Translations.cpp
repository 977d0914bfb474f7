#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstring>

namespace platform {

namespace {

// Texts of the file dialog that qtbase_ja of Qt 6.4 does not carry yet (the
// type column of the file list).
class MissingJapanese : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char *source;
            const char16_t *japanese;
        } texts[] = {
            {"Folder", u"フォルダー"},   {"File Folder", u"フォルダー"}, {"File", u"ファイル"},
            {"Drive", u"ドライブ"},      {"Shortcut", u"ショートカット"}, {"Alias", u"エイリアス"},
            {"Unknown", u"不明"},
        };
        for (const auto &t : texts) {
            if (std::strcmp(sourceText, t.source) == 0)
                return QString::fromUtf16(t.japanese);
        }
        return {};
    }
};

} // namespace

QString qtTranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool installQtJapanese(QCoreApplication &app)
{
    // Owned by the application, so it lasts as long as any window can ask.
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), qtTranslationsFolder())
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Installed last, so it is asked first; it answers only its own few texts.
    QCoreApplication::installTranslator(new MissingJapanese(&app));
    return true;
}

} // namespace platform
