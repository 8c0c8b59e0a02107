function lines = guide_section(file, heading)
% The lines of the section of a Markdown file (from the repository root)
% under the heading line given ('## Fitting trials'), up to the next
% heading of the same level or above.
text = fileread(fullfile(repository_root(), file));
lines = strsplit(text, char(10), 'CollapseDelimiters', false);
start = find(strcmp(lines, heading), 1);
if isempty(start)
    error('%s has no section "%s".', file, heading);
end
level = numel(regexp(heading, '^#+', 'match', 'once'));
lines = lines(start + 1:end);
stop = find(~cellfun(@isempty, regexp(lines, sprintf('^#{1,%d} ', level), 'once')), 1);
if ~isempty(stop)
    lines = lines(1:stop - 1);
end
end

function root = repository_root()
root = fileparts(fileparts(fileparts(mfilename('fullpath'))));
end
