#pragma once
// The same character rule for every way text enters a line edit: typing is
// filtered key by key, but a paste from the context menu or a drop arrives
// whole and must not slip past it.

#include "keyboard.h"

#include <QString>
#include <QValidator>

#include <functional>

namespace brolo::app {

// The text boxes' rules (the window layer's) on Qt's characters.
inline bool SizeCharacter(QChar c, const QString &text) {
    return window::SizeCharacter(c.unicode(), text.contains(u'.'));
}

inline bool FolderNameCharacter(QChar c) { return window::FolderNameCharacter(c.unicode()); }

// Keeps, of whatever text arrives, the characters its rule allows.
class CharacterFilter : public QValidator {
public:
    // keep(c, kept): whether c stays, given what was kept before it.
    using Rule = std::function<bool(QChar c, const QString &kept)>;
    CharacterFilter(Rule rule, QObject *parent) : QValidator(parent), rule_(std::move(rule)) {}

    State validate(QString &input, int &pos) const override {
        QString kept;
        int caret = 0;
        for (int i = 0; i < input.size(); ++i) {
            if (!rule_(input[i], kept))
                continue;
            kept += input[i];
            if (i < pos)
                ++caret;
        }
        input = kept;
        pos = caret;
        return Acceptable;
    }

private:
    Rule rule_;
};

} // namespace brolo::app
