#pragma once

#include "app/controller/MainSection.h"
#include "app/controller/RetryBanner.h"
#include "kit/storage/Defaults.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace lark {

// The main window's shared state: the retry banner the controller posts, the section shown (kept in
// the defaults) and the dictation the list is to reveal. Main thread only.
class MainWindowModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<lark::RetryBanner> retryBanner READ retryBanner WRITE setRetryBanner NOTIFY
                   retryBannerChanged)
    Q_PROPERTY(lark::MainSection section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(std::optional<QUuid> revealID READ revealID WRITE setRevealID NOTIFY revealIDChanged)
    Q_PROPERTY(lark::MainWindowModel::DictationHint dictationHint READ dictationHint WRITE setDictationHint
                   NOTIFY dictationHintChanged)

public:
    static inline const QString sectionKey = QStringLiteral("lark.mainSection");

    // What the empty list tells about dictating: the dictation key's name, and the provider of the
    // selected speech model while no key for it is stored.
    struct DictationHint {
        QString key;
        std::optional<QString> missingKeyProvider;
        bool operator==(const DictationHint&) const = default;
    };

    // Reads the stored section; a missing or unknown value gives the dictations.
    explicit MainWindowModel(Defaults& defaults, QObject* parent = nullptr);

    const std::optional<RetryBanner>& retryBanner() const { return retryBanner_; }
    // Nothing removes the banner (the user's dismissal does the same).
    void setRetryBanner(std::optional<RetryBanner> banner);

    MainSection section() const { return section_; }
    // Stores the raw value under sectionKey.
    void setSection(MainSection section);

    // The dictation the list selects and scrolls to; the list clears it once done.
    const std::optional<QUuid>& revealID() const { return revealID_; }
    void setRevealID(std::optional<QUuid> id);

    const DictationHint& dictationHint() const { return dictationHint_; }
    void setDictationHint(DictationHint hint);

signals:
    void retryBannerChanged();
    void sectionChanged();
    void revealIDChanged();
    void dictationHintChanged();

private:
    Defaults& defaults_;
    std::optional<RetryBanner> retryBanner_;
    MainSection section_ = MainSection::dictations;
    std::optional<QUuid> revealID_;
    DictationHint dictationHint_;
};

} // namespace lark
