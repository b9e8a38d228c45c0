// Names of the template tags the server knows. Handlers compare them without
// regard to case (SameText), except kTagReqIP, which must be written exactly
// in lower case.
#pragma once

#include <string_view>

namespace vorlin {

// Standard tags of every request context.
inline constexpr std::string_view kTagParamPrefix = "tag_param_";  // + request field name
inline constexpr std::string_view kTagSessionID = "tag_sessionid";
inline constexpr std::string_view kTagScriptVersion = "tag_scriptversion";
inline constexpr std::string_view kTagRequestScript = "tag_requestscript";
inline constexpr std::string_view kTagCurrentURL = "tag_currenturl";
inline constexpr std::string_view kTagReqIP = "tag_reqip";  // case-sensitive
inline constexpr std::string_view kTagNavigator = "tag_navigator";
inline constexpr std::string_view kTagFilterControl = "tag_filter_control";
inline constexpr std::string_view kTagSortControl = "tag_sort_control";
inline constexpr std::string_view kTagInclude = "tag_include";
inline constexpr std::string_view kTagScript = "tag_script";
inline constexpr std::string_view kTagTableContent = "tag_table_content";
inline constexpr std::string_view kTagCurrentDate = "tag_current_date";
inline constexpr std::string_view kTagCurrentDateTime = "tag_current_datetime";
inline constexpr std::string_view kTagFormToken = "tag_formtoken";

// Login page.
inline constexpr std::string_view kTagLogAction = "tag_logaction";
inline constexpr std::string_view kTagDestination = "tag_destination";
inline constexpr std::string_view kTagDestQuery = "tag_destquery";
inline constexpr std::string_view kTagBadLogin = "tag_badlogin";

// Application pages.
inline constexpr std::string_view kTagUploadStreamSizeLimit = "tag_UploadStreamSizeLimit";
inline constexpr std::string_view kTagAccountName = "tag_account_name";
inline constexpr std::string_view kTagUserRole = "tag_user_role";
inline constexpr std::string_view kTagCatalogType = "tag_catalog_type";
inline constexpr std::string_view kTagErrorStatus = "tag_errorstatus";
inline constexpr std::string_view kTagErrorMessage = "tag_errormessage";
inline constexpr std::string_view kTagBoard = "tag_board";
inline constexpr std::string_view kTagActionResult = "tag_actionresult";
inline constexpr std::string_view kTagSelectControl = "tag_selectcontrol";

// List and detail pages.
inline constexpr std::string_view kTagEvidenceList = "tag_evidence_list";
inline constexpr std::string_view kTagEvidenceName = "tag_evidence_name";
inline constexpr std::string_view kTagActFrmHiddenFields = "tag_actfrm_hiddenfields";
inline constexpr std::string_view kTagBackLinkURL = "tag_backlink_url";
inline constexpr std::string_view kTagListLinkURL = "tag_listlink_url";

// Registration and reminder pages.
inline constexpr std::string_view kTagRegResult = "tag_regresult";
inline constexpr std::string_view kTagRemEmail = "tag_rememail";

// Calendar page.
inline constexpr std::string_view kTagCalContent = "tag_calcontent";
inline constexpr std::string_view kTagMonthSelContent = "tag_monthselcontent";
inline constexpr std::string_view kTagWeekdayNames = "tag_weekdaynames";
inline constexpr std::string_view kTagMonthName = "tag_monthname";
inline constexpr std::string_view kTagCalDate = "CalDate";
inline constexpr std::string_view kTagCalElementID = "CalElementID";
inline constexpr std::string_view kTagCalMonth = "CalMonth";
inline constexpr std::string_view kTagCalYear = "CalYear";

// Row templates: replaced by the running row number before each row is expanded.
inline constexpr std::string_view kTagCellNo = "CellNo";

// The parameter of tag_include that names the file.
inline constexpr std::string_view kIncludeFileParam = "file";

}  // namespace vorlin
