#pragma once
// The program's company behaviour: the four company-specific master-data folders of a
// company. A company of the company list keeps them in a folder of its number under the
// master-data folder ("stamm/12/A/" to "stamm/12/D/" for company 12); a number that names no
// company (0 while none is chosen, or one the list lacks) keeps them in the master-data folder
// itself, beside the other master-data files.

#include <QString>
#include <cstdint>

#include "foundation/PATHES.h"
#include "platform/rtl/SysUtils.h"

class TQXCompanyBehaviour : public TObject, public IQXCompanyBehaviour {
public:
    void GetCompanyFolderA(int32_t company, QString& folder) override;
    void GetCompanyFolderB(int32_t company, QString& folder) override;
    void GetCompanyFolderC(int32_t company, QString& folder) override;
    void GetCompanyFolderD(int32_t company, QString& folder) override;

    // The singleton IQXCompanyBehaviour of the container; an earlier registration goes.
    static void InitializeDIContainer();
};
