/*
 * Joins the header's text pieces into complete links at each call; every page link is the site
 * root followed directly by its path.
 */
#include "UnitConst.h"

namespace framesmith::UnitConst {

namespace {

QString pageUrl(const char* path) {
    return QLatin1String(kSiteRoot) + QLatin1String(path);
}

} // namespace

QString productPageUrl() {
    return pageUrl(kProductPagePath);
}

QString userGuideUrl() {
    return pageUrl(kUserGuidePath);
}

QString companyPageUrl() {
    return pageUrl(kCompanyPagePath);
}

QString supportPageUrl() {
    return pageUrl(kSupportPagePath);
}

QString supportMailUrl() {
    // The subject enters the link without percent-encoding, so kSupportMailSubject must need none.
    return QLatin1String("mailto:") + QLatin1String(kSupportAddress) + QLatin1String("?subject=") +
           QLatin1String(kSupportMailSubject);
}

} // namespace framesmith::UnitConst
