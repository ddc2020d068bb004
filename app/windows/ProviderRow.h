#pragma once

#include "app/windows/ProviderChoice.h"

#include <QAbstractButton>
#include <QLabel>

namespace lark {

// One provider in onboarding's list: a radio mark, the provider's name, its price range, "key saved"
// when its key is stored, and its blurb. The whole row is one radio button: the rows beside it are its
// group, so assistive technologies announce them as one choice and the arrow keys move the choice.
class ProviderRow : public QAbstractButton {
    Q_OBJECT

public:
    ProviderRow(const ProviderChoice& choice, QWidget* parent = nullptr);

    STTProvider provider() const { return provider_; }
    void setChosen(bool chosen);
    bool chosen() const { return isChecked(); }
    void setPrice(const QString& price);
    void setKeySaved(bool saved);
    bool keySaved() const { return keySaved_; }

    QLabel* priceLabel() { return price_; }
    QLabel* keySavedLabel() { return keySavedLabel_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    STTProvider provider_;
    bool keySaved_ = false;
    QLabel* price_ = nullptr;
    QLabel* keySavedLabel_ = nullptr;
};

} // namespace lark
