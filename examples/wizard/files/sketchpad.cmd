@echo off
echo Sketchpad 2.1
