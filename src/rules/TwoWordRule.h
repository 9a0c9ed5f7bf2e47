#pragma once

#include "ForecastRule.h"

namespace marovane {

// Forecasts one of two words for a value of the draw: odd/even ("单"/"双") or small/big ("小"/"大").
// The kinds differ in the value they look at (one place, or a sum of places) and in the words.
class TwoWordRule : public ForecastRule
{
public:
    enum class Words { OddEven, SmallBig };

    // Seeds the generator and draws `between`(1, 2) once: the first word for 1, the second for 2.
    QString 取下期预测(qint32 seed) const override;
    // A hit when the forecast equals the word the draw deserves.
    bool 验证预测(const QStringList &numbers, const QString &forecast) const override;

    // The word a value deserves: odd/even by parity; small up to 5, big from 6 (sums use the same bound).
    QString wordFor(qint64 value) const;

protected:
    TwoWordRule(RandomGenerator &random, Words words);

    // The value the draw shows; false when a place looked at is not in the list.
    virtual bool valueOf(const QStringList &numbers, qint64 &value) const = 0;

private:
    Words words;
};

} // namespace marovane
