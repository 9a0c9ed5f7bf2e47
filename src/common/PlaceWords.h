#pragma once

#include <QString>

namespace marovane::PlaceWords {

// The first three places have words of their own: 冠军 (champion), 亚军 (runner-up) and 季军 (third
// place). Plan names use the word, or its first character alone where places are combined (冠亚和值:
// the first two places); every other place is called by its number.
inline constexpr qint32 wordCount = 3;

// 冠, 亚 or 季 for places 1 to 3; empty for any other place.
inline QString letter(qint32 place)
{
    static constexpr char16_t letters[wordCount] = {u'冠', u'亚', u'季'};
    return place >= 1 && place <= wordCount ? QString(QChar(letters[place - 1])) : QString();
}

// The character that makes a letter a word.
inline QString suffix()
{
    return QStringLiteral("军");
}

// 冠军, 亚军 or 季军 for places 1 to 3; empty for any other place.
inline QString word(qint32 place)
{
    const QString first = letter(place);
    return first.isEmpty() ? first : first + suffix();
}

// The place a letter stands for (冠 is 1); 0 for any other text.
inline qint32 placeOfLetter(const QString &text)
{
    for (qint32 place = 1; place <= wordCount; ++place) {
        if (text == letter(place))
            return place;
    }
    return 0;
}

} // namespace marovane::PlaceWords
