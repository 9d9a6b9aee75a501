#pragma once
// The arithmetic of the context-window gauge: the filled share, the rounded percentage, the
// tint by fullness and the text a screen reader announces. Pure; the bar widget draws it.

#include <QString>

namespace vantrel::ContextUsage {

enum class Tint { secondary, okGreen, yellow, orange, red };

// used / context clamped to 0...1; 0 without a window.
double fraction(qint64 usedTokens, qint64 contextTokens);
// The share, at most 1, in whole percent rounded half away from zero; 0 for a negative share.
int percent(qint64 usedTokens, qint64 contextTokens);
Tint tint(qint64 usedTokens, qint64 contextTokens);
// "42 percent used", or "Unknown context window".
QString accessibilityValue(qint64 usedTokens, qint64 contextTokens);
inline QString accessibilityLabel()
{
    return QStringLiteral("Context usage");
}

} // namespace vantrel::ContextUsage
