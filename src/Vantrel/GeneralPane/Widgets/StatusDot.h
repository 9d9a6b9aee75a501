#pragma once
// A small filled circle in one of the settings' status tones (secondary, green, red, orange).

#include "Vantrel/GeneralPane/GeneralSettingsTexts.h"

#include <QWidget>

namespace vantrel {

class StatusDot : public QWidget
{
    Q_OBJECT
public:
    explicit StatusDot(int diameter, QWidget *parent = nullptr);

    void setTone(GeneralSettingsTexts::DotTone tone);
    GeneralSettingsTexts::DotTone tone() const { return m_tone; }
    // The colour of a tone in this palette.
    static QColor color(GeneralSettingsTexts::DotTone tone, const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    GeneralSettingsTexts::DotTone m_tone = GeneralSettingsTexts::DotTone::secondary;
};

} // namespace vantrel
