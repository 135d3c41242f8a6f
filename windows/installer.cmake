# Builds the installer from whoislookup.wxs with wixl, the same bytes from
# the same sources. wixl would stamp a random package code and the build
# time into the summary. Where SOURCE_DATE_EPOCH is set, the summary's
# times and the cabinet's file times are that time. The package code and
# the product code are named from the package's own bytes, made with a
# stand-in for both: whatever shapes them (the files, the version, this
# script's rewrites, wixl's and msitools' versions, the time) shapes the
# names, and Windows Installer, which caches a package by its code, never
# takes two different packages for one.
# A product code of each build lets a rebuild of a version replace the
# earlier build of it (the major upgrade takes in its own version): with
# one product code per version, Windows would refuse it (1638) and ask
# for the earlier build to be uninstalled first.
#
# cmake -DWIXL= -DMSIBUILD= -DMSIINFO= -DFAKETIME= -DSOURCE=whoislookup.wxs
#       -DVERSION= -DEXE= -DLICENCE= -DREADME= -DOUTPUT=x.msi -P installer.cmake
# cmake -DSTAMP=file -P installer.cmake
#   writes SOURCE_DATE_EPOCH into file where it is not already there, for
#   the build to make the installer again when the time changes.
cmake_minimum_required(VERSION 3.22)

if(DEFINED STAMP)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}\n")
    if(EXISTS "${STAMP}")
        file(READ "${STAMP}" stamped)
    endif()
    if(NOT stamped STREQUAL epoch)
        file(WRITE "${STAMP}" "${epoch}")
    endif()
    return()
endif()

# Run in the folder of the files, as wixl takes only relative paths to them.
function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${stage}" RESULT_VARIABLE status
        OUTPUT_VARIABLE out)
    if(NOT status EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "installer: ${command} failed (${status})")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

set(stage "${OUTPUT}.files")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY "${EXE}" "${LICENCE}" "${README}" DESTINATION "${stage}")
get_filename_component(exe_name "${EXE}" NAME)
get_filename_component(licence_name "${LICENCE}" NAME)
get_filename_component(readme_name "${README}" NAME)

# The names: UUIDs under the upgrade code, which never changes.
file(READ "${SOURCE}" wxs)
if(NOT wxs MATCHES "UpgradeCode=\"([0-9A-F-]+)\"")
    message(FATAL_ERROR "installer: no UpgradeCode in ${SOURCE}")
endif()
set(upgrade_code "${CMAKE_MATCH_1}")
set(bytes 0)
foreach(file "${EXE}" "${LICENCE}" "${README}")
    file(SIZE "${file}" size)
    math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kilobytes "(${bytes} + 1023) / 1024")
set(stand_in "00000000-0000-0000-0000-000000000000")

set(wixl "${WIXL}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    run(touch -d "@$ENV{SOURCE_DATE_EPOCH}" "${stage}/${exe_name}" "${stage}/${licence_name}"
        "${stage}/${readme_name}")
    run(date -u -d "@$ENV{SOURCE_DATE_EPOCH}" "+%Y-%m-%d %H:%M:%S")
    string(STRIP "${out}" when)
    # A clock stopped at that time.
    set(wixl ${CMAKE_COMMAND} -E env TZ=UTC "${FAKETIME}" -f "${when}" "${WIXL}")
endif()
run(${wixl} --arch x64 -o "${OUTPUT}" -D "Version=${VERSION}" -D "ProductCode=${stand_in}"
    -D "InstalledKilobytes=${kilobytes}" -D "Exe=${exe_name}"
    -D "Licence=${licence_name}" -D "ReadMe=${readme_name}" "${SOURCE}")

# wixl writes HKMU as root 4, which no installer knows; it is -1.
run("${MSIBUILD}" "${OUTPUT}" -q "UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4")
# The major upgrade takes in its own version too (VersionMaxInclusive,
# 512, beside MigrateFeatures, 1): an earlier build of it is replaced.
# Attributes is in the table's key, so the row is written anew.
run("${MSIBUILD}" "${OUTPUT}" -q
    "DELETE FROM `Upgrade` WHERE `ActionProperty` = 'WIX_UPGRADE_DETECTED'")
run("${MSIBUILD}" "${OUTPUT}" -q
    "INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, `ActionProperty`) \
VALUES ('{${upgrade_code}}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')")

# The summary as wixl wrote it, but for the package code.
run("${MSIINFO}" suminfo "${OUTPUT}")
foreach(field Subject Author Template)
    if(NOT out MATCHES "\n${field}: ([^\n]*)")
        message(FATAL_ERROR "installer: no ${field} in ${OUTPUT}'s summary")
    endif()
    set(${field} "${CMAKE_MATCH_1}")
endforeach()
function(set_package_code code)
    # Not through run(): the template holds a semicolon.
    execute_process(COMMAND "${MSIBUILD}" "${OUTPUT}" -s "${Subject}" "${Author}" "${Template}"
        "{${code}}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "installer: msibuild could not set ${OUTPUT}'s package code (${status})")
    endif()
endfunction()
set_package_code(${stand_in})

file(SHA256 "${OUTPUT}" contents)
string(UUID product_code NAMESPACE "${upgrade_code}" NAME "product ${VERSION} ${contents}"
    TYPE SHA1 UPPER)
string(UUID package_code NAMESPACE "${upgrade_code}" NAME "package ${contents}" TYPE SHA1 UPPER)
run("${MSIBUILD}" "${OUTPUT}" -q
    "UPDATE `Property` SET `Value` = '{${product_code}}' WHERE `Property` = 'ProductCode'")
set_package_code(${package_code})
file(REMOVE_RECURSE "${stage}")
