/*
 * Walks both strings together. A digit run on each side is compared by numeric value, and any
 * other characters by their case-folded UTF-16 code unit.
 */
#include "ui/natural_order.h"

namespace zapic {

int NaturalCompare(const QString& a, const QString& b) {
    const QChar* p = a.constData();
    const QChar* q = b.constData();
    const QChar* pe = p + a.size();
    const QChar* qe = q + b.size();
    while (p < pe && q < qe) {
        if (p->isDigit() && q->isDigit()) {
            // Compare the digit runs by value: skip leading zeros, then length, then digits.
            const QChar* ps = p;
            const QChar* qs = q;
            while (ps < pe && *ps == QLatin1Char('0')) ++ps;
            while (qs < qe && *qs == QLatin1Char('0')) ++qs;
            const QChar* pend = ps;
            const QChar* qend = qs;
            while (pend < pe && pend->isDigit()) ++pend;
            while (qend < qe && qend->isDigit()) ++qend;
            // After leading zeros are skipped, a longer run is a larger number. For example,
            // "a007" against "a10" compares "7" with "10", and 1 digit against 2 gives -1.
            if (pend - ps != qend - qs) return (pend - ps) < (qend - qs) ? -1 : 1;
            for (; ps < pend; ++ps, ++qs)
                if (ps->digitValue() != qs->digitValue()) return ps->digitValue() < qs->digitValue() ? -1 : 1;
            // Runs that differ only in leading zeros compare equal, so "a01" and "a1" give 0.
            p = pend;
            q = qend;
            continue;
        }
        const QChar lp = p->toCaseFolded();
        const QChar lq = q->toCaseFolded();
        if (lp != lq) return lp.unicode() < lq.unicode() ? -1 : 1;
        ++p;
        ++q;
    }
    // When one name is a prefix of the other, the shorter one sorts first.
    if (p < pe) return 1;
    if (q < qe) return -1;
    return 0;
}

} // namespace zapic
